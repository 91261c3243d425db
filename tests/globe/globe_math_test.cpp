/*
 * Checks the vector type that places latitude and longitude on a unit sphere, and the function
 * that gives the sun's direction for a time. Both share one frame: x points to 90 degrees east on
 * the equator, y to the north pole, z to latitude and longitude 0. The sun tests read directions
 * back through lat() and lon(), which return radians, so they rely on what the vector tests
 * establish.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "globe/sun.h"
#include "globe/v3.h"

namespace kivo {
namespace {

constexpr double pi = std::numbers::pi;

void expectNear(const V3& actual, const V3& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(V3Test, PlacesOnTheEarthFrame) {
  struct Case {
    double lat, lon;
    V3 expected;
  };
  // At a pole the longitude drops out, so -90, 45 is plain minus y.
  const Case cases[] = {
      {0, 0, {0, 0, 1}},
      {0, 90, {1, 0, 0}},
      {0, -90, {-1, 0, 0}},
      {90, 0, {0, 1, 0}},
      {-90, 45, {0, -1, 0}},
      {0, 180, {0, 0, -1}},
      {45, 0, {0, std::sqrt(0.5), std::sqrt(0.5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon);
    expectNear(V3::at(c.lat, c.lon), c.expected);
  }
}

TEST(V3Test, LatitudeAndLongitudeReadBack) {
  const V3 tokyo = V3::at(35.68, 139.69);
  EXPECT_NEAR(tokyo.lat() * 180 / pi, 35.68, 1e-9);
  EXPECT_NEAR(tokyo.lon() * 180 / pi, 139.69, 1e-9);
  // Slightly past the pole by rounding: clamped, not NaN.
  EXPECT_DOUBLE_EQ((V3{0, 1 + 1e-12, 0}.lat()), pi / 2);
}

TEST(V3Test, AngleIsClampedForRoundingPastOne) {
  const V3 a = V3::at(10, 20);
  // The dot product becomes about 1 + 1e-12, where an unclamped arc cosine would give NaN; clamped
  // to 1 it gives exactly 0.
  const V3 stretched = a * (1 + 1e-12);
  EXPECT_EQ(a.angleTo(stretched), 0.0);
  EXPECT_FALSE(std::isnan(a.angleTo(stretched)));
  EXPECT_DOUBLE_EQ(V3::at(0, 0).angleTo(V3::at(0, 180)), pi);
  EXPECT_NEAR(V3::at(0, 0).angleTo(V3::at(0, 90)), pi / 2, 1e-12);
}

TEST(V3Test, SlerpFollowsTheGreatCircle) {
  const V3 from = V3::at(0, 0);
  const V3 to = V3::at(0, 90);
  expectNear(from.slerp(to, 0), from);
  expectNear(from.slerp(to, 1), to);
  expectNear(from.slerp(to, 0.5), V3::at(0, 45));
  // Every point of the way stays on the sphere.
  const V3 berlin = V3::at(52.52, 13.40);
  const V3 sydney = V3::at(-33.87, 151.21);
  for (double t : {0.1, 0.33, 0.5, 0.9}) {
    const V3 p = berlin.slerp(sydney, t);
    EXPECT_NEAR(p.dot(p), 1.0, 1e-12);
    // Equal steps of t must cover equal angles, which blending the two vectors and normalising
    // would not give.
    EXPECT_NEAR(berlin.angleTo(p), t * berlin.angleTo(sydney), 1e-9);
  }
}

TEST(V3Test, SlerpOfNearlyEqualPointsIsTheTarget) {
  const V3 from = V3::at(10, 10);
  const V3 to = V3::at(10, 10.004);  // about 0.00007 rad apart
  ASSERT_LT(from.angleTo(to), 0.0001);
  // The usual slerp formula divides by the sine of the angle, nearly zero here. The target itself
  // is expected even at 0.5, hence the exact comparisons.
  const V3 halfway = from.slerp(to, 0.5);
  EXPECT_EQ(halfway.x, to.x);
  EXPECT_EQ(halfway.y, to.y);
  EXPECT_EQ(halfway.z, to.z);
}

double latitudeDegrees(const V3& v) {
  return v.lat() * 180 / pi;
}
double longitudeDegrees(const V3& v) {
  return v.lon() * 180 / pi;
}

TEST(SunTest, LongitudeFollowsUtcTime) {
  struct Case {
    QTime time;
    double lon;
  };
  // From longitude 0 at noon the sun moves 15 degrees west an hour, so 12:30 gives -7.5.
  // 12:00:59.999 counts as 59 whole seconds: 59 * 15 / 3600 = 0.2458333.
  const Case cases[] = {{QTime(12, 0, 0), 0},
                        {QTime(18, 0, 0), -90},
                        {QTime(6, 0, 0), 90},
                        {QTime(12, 30, 0), -7.5},
                        {QTime(12, 0, 59, 999), -0.245833333}};  // fractions dropped
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time.toString().toStdString());
    const V3 sun = sunAt(QDateTime(QDate(2026, 3, 20), c.time, Qt::UTC));
    EXPECT_NEAR(longitudeDegrees(sun), c.lon, 1e-6);
  }
}

TEST(SunTest, DeclinationFollowsTheDayOfTheYear) {
  const auto declination = [](QDate date) {
    return latitudeDegrees(sunAt(QDateTime(date, QTime(12, 0), Qt::UTC)));
  };
  // The yearly low falls on 21 December, 11 days before 1 January; the cosine there is about
  // 0.982, giving -23.02.
  const double firstJanuary = -23.44 * std::cos(11 * 2 * pi / 365);
  EXPECT_NEAR(declination(QDate(2027, 1, 1)), firstJanuary, 1e-9);
  EXPECT_NEAR(firstJanuary, -23.0, 0.05);
  // Near the solstices and an equinox.
  EXPECT_NEAR(declination(QDate(2026, 6, 21)), 23.44, 0.1);
  EXPECT_NEAR(declination(QDate(2026, 12, 21)), -23.44, 0.1);
  // 90 days past the low is just short of a quarter of the year, so the curve is still at about
  // -0.5 and needs the wider tolerance.
  EXPECT_NEAR(declination(QDate(2026, 3, 21)), 0, 1.5);
}

TEST(SunTest, LocalTimesAreTakenAsUtc) {
  const QDateTime utc(QDate(2026, 12, 15), QTime(7, 45), Qt::UTC);
  // The same instant with 16:45 on its clock; using that clock time unconverted would put the sun
  // 135 degrees too far west.
  const QDateTime tokyo = utc.toOffsetFromUtc(9 * 3600);
  const V3 a = sunAt(utc);
  const V3 b = sunAt(tokyo);
  EXPECT_DOUBLE_EQ(a.x, b.x);
  EXPECT_DOUBLE_EQ(a.y, b.y);
  EXPECT_DOUBLE_EQ(a.z, b.z);
}

}  // namespace
}  // namespace kivo
