/*
 * Turns places into unit vectors and back, and measures and interpolates along great circles; at()
 * takes degrees, while the angles returned are in radians.
 */
#include "globe/v3.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kivo {

namespace {
double radians(double degrees) {
  return degrees * std::numbers::pi / 180;
}
}  // namespace

V3 V3::at(double lat, double lon) {
  const double phi = radians(lat);
  const double lambda = radians(lon);
  return {std::sin(lambda) * std::cos(phi), std::sin(phi), std::cos(phi) * std::cos(lambda)};
}

double V3::angleTo(const V3& other) const {
  // Rounding can push the dot product just past 1, where acos would return NaN.
  return std::acos(std::clamp(dot(other), -1.0, 1.0));
}

V3 V3::slerp(const V3& other, double t) const {
  const double a = angleTo(other);
  // Below this the sines vanish; the points are one.
  if (a < 0.0001) return other;
  const double sine = std::sin(a);
  // Halfway along a 90 degree arc both weights are 0.707, which keeps the result at unit length.
  return *this * (std::sin((1 - t) * a) / sine) + other * (std::sin(t * a) / sine);
}

double V3::lat() const {
  return std::asin(std::clamp(y, -1.0, 1.0));
}

double V3::lon() const {
  return std::atan2(x, z);
}

}  // namespace kivo
