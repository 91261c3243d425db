#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <numbers>

#include "data/locations.h"
#include "globe/globe_assets.h"
#include "globe/globe_state.h"
#include "support/event_loop.h"
#include "support/stage_engine.h"

namespace kivo {
namespace {

constexpr double pi = std::numbers::pi;
using namespace std::chrono_literals;

const Seen berlin{QStringLiteral("192.0.2.7"), QStringLiteral("Berlin, Germany"), 52.52, 13.40};

V3 at(const Place& place) {
  return V3::at(place.lat, place.lon);
}
V3 at(const Seen& seen) {
  return V3::at(seen.lat, seen.lon);
}

int expectedFlightMs(const V3& from, const V3& to) {
  return static_cast<int>(std::lround(1100 + 1500 * from.angleTo(to) / pi));
}

// A staged engine seen from Berlin with Tokyo chosen, and a globe state on it; no assets.
class GlobeStateTest : public testing::Test {
 protected:
  GlobeStateTest() {
    engine.setSeen(berlin);
    engine.setPlace(tokyo);
  }

  GlobeState& makeState() {
    state = std::make_unique<GlobeState>(engine, noAssets, [this](GlobeRepaint part) {
      ++rebuilds;
      ++(part == GlobeRepaint::whole ? wholes : markers);
    });
    return *state;
  }

  const Place tokyo = *findPlace(u"JP-Tokyo");
  const Place sydney = *findPlace(u"AU-Sydney");
  test::StageEngine engine;
  GlobeAssets noAssets;
  std::unique_ptr<GlobeState> state;
  int rebuilds = 0;
  int wholes = 0;
  int markers = 0;
};

TEST_F(GlobeStateTest, StartsOnTheTargetWithoutAFlight) {
  struct Case {
    Phase phase;
    bool away;
    double tone;
  };
  const Case cases[] = {{Phase::off, false, 0},
                        {Phase::connecting, true, 0.5},
                        {Phase::checking, true, 1},
                        {Phase::on, true, 1},
                        {Phase::disconnecting, false, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.phase));
    engine.setPhase(c.phase);
    GlobeState& globe = makeState();
    const V3 expected = c.away ? at(tokyo) : at(berlin);
    EXPECT_LT(globe.center().angleTo(expected), 1e-7);
    EXPECT_LT(globe.from().angleTo(expected), 1e-7);
    EXPECT_FALSE(globe.flying());
    EXPECT_EQ(globe.flightProgress(), 1.0);
    EXPECT_EQ(globe.tone(), c.tone);
    EXPECT_EQ(globe.zoom(), c.away ? 1.06 : 1.0);
  }
}

TEST_F(GlobeStateTest, ConnectAndDisconnectSwitchTheTargetAtOnce) {
  PreviewEngine preview;
  preview.select(tokyo);
  GlobeState globe(preview, noAssets, {});
  const V3 home = globe.to();

  preview.connect();
  ASSERT_EQ(preview.phase(), Phase::connecting);
  EXPECT_LT(globe.to().angleTo(at(tokyo)), 1e-7);
  EXPECT_TRUE(globe.flying());
  EXPECT_LT(globe.from().angleTo(home), 1e-7);

  ASSERT_TRUE(test::runUntil([&] { return preview.phase() == Phase::on; }));
  preview.disconnect();
  ASSERT_EQ(preview.phase(), Phase::disconnecting);
  EXPECT_LT(globe.to().angleTo(home), 1e-7);
  EXPECT_TRUE(globe.flying());
}

TEST_F(GlobeStateTest, FlightLengthGrowsWithTheAngle) {
  GlobeState& globe = makeState();
  struct Case {
    const char* name;
    Seen seen;
    int ms;
  };
  // From Berlin: a move just past the threshold, then the antipode of the new place.
  const double tinyDegrees = 0.002 * 180 / pi;
  const Seen near{{}, {}, berlin.lat + tinyDegrees, berlin.lon};
  const Seen antipode{{}, {}, -near.lat, near.lon - 180};
  const Case cases[] = {{"tiny", near, 1101}, {"antipode", antipode, 2600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    globe.seekFlight(1);
    engine.setSeen(c.seen);
    EXPECT_TRUE(globe.flying());
    EXPECT_EQ(globe.flightMs(), c.ms);
    EXPECT_LT(globe.to().angleTo(at(c.seen)), 1e-7);
  }
}

TEST_F(GlobeStateTest, SmallMovesStartNoFlight) {
  GlobeState& globe = makeState();
  const double almost = 0.0009 * 180 / pi;
  engine.setSeen({berlin.ip, berlin.text, berlin.lat + almost, berlin.lon});
  engine.setSeen({berlin.ip, QStringLiteral("Berlin"), berlin.lat, berlin.lon});  // same spot
  EXPECT_FALSE(globe.flying());
  EXPECT_LT(globe.to().angleTo(at(berlin)), 1e-7);
  EXPECT_EQ(globe.flightMs(), 0);  // no flight was ever set up
}

TEST_F(GlobeStateTest, ANewTargetMidFlightStartsFromTheShownCentre) {
  GlobeState& globe = makeState();
  engine.setPhase(Phase::connecting);  // Berlin to Tokyo
  globe.seekFlight(0.4);
  const V3 shown = globe.center();
  EXPECT_GT(shown.angleTo(at(berlin)), 0.1);
  EXPECT_GT(shown.angleTo(at(tokyo)), 0.1);

  engine.setPlace(sydney);
  EXPECT_LT(globe.from().angleTo(shown), 1e-12);
  EXPECT_LT(globe.center().angleTo(shown), 1e-12);  // no jump
  EXPECT_EQ(globe.flightProgress(), 0.0);
  EXPECT_EQ(globe.flightMs(), expectedFlightMs(shown, at(sydney)));
  EXPECT_NE(globe.flightMs(), expectedFlightMs(at(berlin), at(sydney)));
}

TEST_F(GlobeStateTest, TheCentreEasesAlongTheWay) {
  GlobeState& globe = makeState();
  engine.setPhase(Phase::connecting);
  const double whole = at(berlin).angleTo(at(tokyo));
  // Ease in and out: slow at both ends, about half way at half time.
  globe.seekFlight(0.1);
  EXPECT_LT(at(berlin).angleTo(globe.center()), 0.1 * whole);
  globe.seekFlight(0.5);
  EXPECT_NEAR(at(berlin).angleTo(globe.center()), 0.5 * whole, 0.05 * whole);
  globe.seekFlight(0.9);
  EXPECT_GT(at(berlin).angleTo(globe.center()), 0.9 * whole);
  globe.seekFlight(1);
  EXPECT_LT(globe.center().angleTo(at(tokyo)), 1e-7);
}

TEST_F(GlobeStateTest, TheGlobeShrinksMidFlight) {
  GlobeState& globe = makeState();
  engine.setPhase(Phase::connecting);
  const double eased = globe.zoom();
  struct Case {
    double progress;
    double factor;
  };
  for (const Case& c : {Case{0, 1.0}, Case{0.5, 0.87}, Case{1, 1.0}}) {
    SCOPED_TRACE(c.progress);
    globe.seekFlight(c.progress);
    const GlobePainter painter = globe.build();
    EXPECT_NEAR(painter.zoom, eased * c.factor, 1e-12);
    EXPECT_EQ(painter.flying, c.progress < 1);
  }
}

TEST_F(GlobeStateTest, ZoomAndToneEaseByElapsedTime) {
  GlobeState& globe = makeState();
  engine.setPhase(Phase::on);
  globe.frame(0.0);
  globe.frame(0.05);
  EXPECT_NEAR(globe.zoom(), 1 + 0.06 * (1 - std::exp(-5 * 0.05)), 1e-12);
  EXPECT_NEAR(globe.tone(), 1 - std::exp(-4 * 0.05), 1e-12);

  // Two frames of 0.05 s end where one of 0.1 s does: independent of the frame rate.
  test::StageEngine other;
  GlobeState once(other, noAssets, {});
  other.setPhase(Phase::on);
  once.frame(0.1);
  globe.frame(0.1);
  EXPECT_NEAR(globe.zoom(), once.zoom(), 1e-12);
  EXPECT_NEAR(globe.tone(), once.tone(), 1e-12);

  // A stalled frame counts as 0.1 s; time going back counts as none.
  const double before = globe.zoom();
  globe.frame(5.0);
  EXPECT_NEAR(1.06 - globe.zoom(), (1.06 - before) * std::exp(-5 * 0.1), 1e-12);
  const double after = globe.zoom();
  globe.frame(1.0);
  EXPECT_EQ(globe.zoom(), after);
  EXPECT_GT(rebuilds, 0);
}

TEST_F(GlobeStateTest, EndingTheStateStopsListening) {
  makeState();
  state.reset();
  const int before = rebuilds;
  engine.setPhase(Phase::connecting);  // a listening state would start a flight and rebuild
  EXPECT_EQ(rebuilds, before);
}

TEST_F(GlobeStateTest, FramesAndFlightsRunOnlyWhenStarted) {
  GlobeState& globe = makeState();
  test::runFor(150ms);
  EXPECT_EQ(rebuilds, 0);

  // A flight begun while the globe is not on screen waits at its start.
  engine.setPhase(Phase::connecting);
  const int changed = rebuilds;
  test::runFor(150ms);
  EXPECT_TRUE(globe.flying());
  EXPECT_EQ(globe.flightProgress(), 0.0);
  EXPECT_EQ(rebuilds, changed);

  globe.startFrames();
  EXPECT_TRUE(test::runUntil([&] { return rebuilds >= changed + 3; }, 2s));
  EXPECT_TRUE(test::runUntil([&] { return globe.flightProgress() > 0; }, 2s));

  globe.stopFrames();
  const int stopped = rebuilds;
  const double progress = globe.flightProgress();
  const double time = globe.build().time;
  test::runFor(150ms);
  EXPECT_EQ(rebuilds, stopped);
  EXPECT_EQ(globe.flightProgress(), progress);
  EXPECT_TRUE(globe.flying());

  // Shown again, the globe's time goes on from where it stopped.
  globe.startFrames();
  EXPECT_TRUE(test::runUntil([&] { return rebuilds >= stopped + 2; }, 2s));
  EXPECT_GE(globe.build().time, time);
  EXPECT_LT(globe.build().time, time + 1.0);
}

// At rest only the pulses move on their own: frames come at the marker's pace and repaint
// the marker; the whole globe is repainted only when the ring has turned by most of a pixel.
TEST_F(GlobeStateTest, AtRestOnlyWhatMovedIsRepainted) {
  GlobeState& globe = makeState();
  globe.startFrames();
  ASSERT_TRUE(test::runUntil([&] { return globe.atRest(); }, 2s));
  const double ring = globe.build().ringTime;
  wholes = markers = 0;
  test::runFor(1s);
  // 20 marker frames a second and a ring step every 0.11 s, with room for a loaded machine.
  EXPECT_GE(markers, 5);
  EXPECT_LE(markers, 22);
  EXPECT_GE(wholes, 2);
  EXPECT_LE(wholes, 10);
  EXPECT_GT(globe.build().ringTime, ring);

  // A flight repaints the whole globe at the display's pace.
  engine.setPhase(Phase::connecting);
  EXPECT_FALSE(globe.atRest());
  wholes = markers = 0;
  test::runFor(500ms);
  EXPECT_GT(wholes, 12);
  globe.stopFrames();
}

TEST_F(GlobeStateTest, SmallStepsWaitForAWholeRepaint) {
  GlobeState& globe = makeState();
  globe.frame(0.0);
  wholes = markers = 0;
  // The ring turns 0.035 rad/s: 0.05 s moves its rim by a fifth of a pixel, which only the
  // marker's repaint follows; the ring keeps the angle it was drawn at.
  globe.frame(0.05);
  EXPECT_EQ(wholes, 0);
  EXPECT_EQ(markers, 1);
  EXPECT_EQ(globe.build().ringTime, 0.0);
  EXPECT_EQ(globe.build().time, 0.05);
  globe.frame(0.06);  // the marker, too, waits for its next step
  EXPECT_EQ(markers, 1);
  globe.frame(0.2);
  EXPECT_EQ(wholes, 1);
  EXPECT_EQ(globe.build().ringTime, 0.2);
}

// Any change of the engine may change the ring's tint or the earth's emphasis.
TEST_F(GlobeStateTest, EveryNotificationRepaintsTheWholeGlobe) {
  makeState();
  wholes = 0;
  engine.setSeen(berlin);  // the same place: no flight
  EXPECT_EQ(wholes, 1);
}

}  // namespace
}  // namespace kivo
