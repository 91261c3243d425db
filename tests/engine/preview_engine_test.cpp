/*
 * Drives a PreviewEngine through connects, disconnects, place changes and account calls, and
 * checks the phases, check counts and values it reports. A Recorder registers as a listener and
 * turns each notification into a Step, so a test can compare a whole sequence afterwards. The
 * engine moves on timers, so the tests turn the event loop: runUntil waits for a state, runFor
 * lets stale timers come due. Each test builds its own engine, and one that looks at a later stage
 * adds or restarts its Recorder only once that stage is reached.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <vector>

#include "engine/preview_engine.h"
#include "support/event_loop.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// What a reader saw at one change notification, and when.
struct Step {
  Phase phase;
  int checks;
  // Milliseconds on the recorder's clock, which counts from its construction or its last
  // restart().
  qint64 atMs;
};

// Records every notification of an engine with its time since `start()`.
class Recorder {
 public:
  // The listener captures `this` and is not removed again, so a recorder must stay where it was
  // built for as long as the engine can notify.
  explicit Recorder(Engine& engine) : _engine(engine) {
    _clock.start();
    // Listeners get no arguments, so the state is read back from the engine while the notification
    // runs; read later, it could already have moved on.
    engine.addListener([this] { steps.push_back({_engine.phase(), _engine.checks(), _clock.elapsed()}); });
  }
  void restart() {
    steps.clear();
    _clock.restart();
  }
  std::vector<Step> steps;

 private:
  Engine& _engine;
  QElapsedTimer _clock;
};

const Place& berlin() {
  static const Place place{QStringLiteral("DE"), QStringLiteral("Germany"),
                           QStringLiteral("Berlin"), 52.52, 13.4, false};
  return place;
}

TEST(PreviewEngine, ConnectPlaysEveryPhaseOnItsTimeline) {
  PreviewEngine engine;
  Recorder seen(engine);
  engine.connect();
  // The nominal run takes 3.55 s; the 15 s only bound the wait when the phase never comes.
  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::on; }, 15s));

  // Nominal time of each notification since connect().
  const std::vector<Step> expected{
      {Phase::connecting, 0, 0},  {Phase::checking, 0, 2300}, {Phase::checking, 1, 2630},
      {Phase::checking, 2, 2960}, {Phase::checking, 3, 3290}, {Phase::on, 3, 3550},
  };
  // An ASSERT, because the loop below indexes `seen.steps` up to the expected size and would read
  // past the end of a shorter record.
  ASSERT_EQ(seen.steps.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen.steps[i].phase, expected[i].phase);
    EXPECT_EQ(seen.steps[i].checks, expected[i].checks);
    // Timers never fire early; a loaded machine may make them late.
    EXPECT_GE(seen.steps[i].atMs, expected[i].atMs);
    EXPECT_LE(seen.steps[i].atMs, expected[i].atMs + 2000);
    if (i > 0) {
      // Lateness adds up from step to step, so the times alone would not show a wait cut short
      // after a late one. The gaps do: the first check must come at least 2630 - 2300 = 330 ms
      // after checking began.
      const qint64 gap = seen.steps[i].atMs - seen.steps[i - 1].atMs;
      EXPECT_GE(gap, expected[i].atMs - expected[i - 1].atMs);
    }
  }
}

TEST(PreviewEngine, DisconnectDuringCheckingStopsTheRunningConnect) {
  PreviewEngine engine;
  Recorder seen(engine);
  engine.connect();
  // The first check is due 2630 ms into the connect, so the steps due at 2960, 3290 and 3550 ms
  // are still ahead when disconnect() comes.
  ASSERT_TRUE(test::runUntil([&] { return engine.checks() == 1; }, 15s));
  engine.disconnect();
  EXPECT_EQ(engine.phase(), Phase::disconnecting);
  // Drops the steps seen so far, the disconnecting one included, so the only step left to record
  // is the change to off.
  seen.restart();

  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::off; }, 15s));
  EXPECT_GE(seen.steps.back().atMs, 900);
  EXPECT_EQ(engine.checks(), 0);
  // Let the superseded connect's timers come due: it must not move anything.
  test::runFor(1500ms);
  ASSERT_EQ(seen.steps.size(), 1u);
  EXPECT_EQ(seen.steps[0].phase, Phase::off);
  EXPECT_EQ(engine.phase(), Phase::off);
}

TEST(PreviewEngine, ConnectDuringDisconnectingWins) {
  PreviewEngine engine;
  engine.disconnect();
  test::runFor(300ms);
  engine.connect();
  test::runFor(900ms);  // the older disconnect's wait has passed
  // 900 ms into the new connect is well short of the 2300 ms at which checking starts, so
  // connecting is the right phase here unless the old disconnect interfered.
  EXPECT_EQ(engine.phase(), Phase::connecting);
  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::on; }, 15s));
  EXPECT_EQ(engine.checks(), 3);
}

TEST(PreviewEngine, ChoosingAnotherPlaceWhileOnReplaysTheConnection) {
  PreviewEngine engine;
  engine.connect();
  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::on; }, 15s));

  // Added only once the engine is on, so the steps hold nothing but what select() causes.
  Recorder seen(engine);
  engine.select(berlin());
  EXPECT_EQ(engine.place().id(), berlin().id());
  // Both notifications have to arrive before select() returns; the event loop has not turned since
  // the call.
  ASSERT_GE(seen.steps.size(), 2u);
  EXPECT_EQ(seen.steps[0].phase, Phase::on);  // the new place is shown first
  EXPECT_EQ(seen.steps[1].phase, Phase::connecting);
  EXPECT_EQ(engine.checks(), 0);
  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::on; }, 15s));
  EXPECT_EQ(engine.checks(), 3);
}

TEST(PreviewEngine, ChoosingAPlaceWhileDisconnectingOnlyChangesThePlace) {
  PreviewEngine engine;
  engine.disconnect();
  Recorder seen(engine);
  engine.select(berlin());
  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::off; }, 15s));
  // Leaves time for a connect begun by the choice to show itself after the engine went off.
  test::runFor(200ms);
  EXPECT_EQ(engine.place().id(), berlin().id());
  for (const Step& step : seen.steps) EXPECT_NE(step.phase, Phase::connecting);
}

TEST(PreviewEngine, ChoosingTheSamePlaceDoesNothing) {
  PreviewEngine engine;
  Recorder seen(engine);
  engine.select(engine.place());
  EXPECT_TRUE(seen.steps.empty());
  EXPECT_EQ(engine.phase(), Phase::off);
}

TEST(PreviewEngine, AccountOperationsChangeOnlyMemory) {
  PreviewEngine engine;
  EXPECT_TRUE(engine.preview());
  EXPECT_EQ(QCoro::waitFor(engine.makeNumber()), std::nullopt);
  EXPECT_EQ(engine.number(), QStringLiteral("518204736195042"));
  EXPECT_TRUE(engine.fresh());
  EXPECT_EQ(engine.devices(), 1);
  EXPECT_FALSE(engine.pro());

  QCoro::waitFor(engine.forgetNumber());
  EXPECT_FALSE(engine.number().has_value());
  EXPECT_EQ(engine.devices(), 0);

  // Any text is taken as it is.
  for (const QString& text : {QStringLiteral("12"), QStringLiteral(" 123 456 "), QString()}) {
    EXPECT_EQ(QCoro::waitFor(engine.useNumber(text)), std::nullopt);
    // An optional equals a plain string only when it holds one, so this also proves that a number
    // is held.
    EXPECT_EQ(engine.number(), text);
    EXPECT_EQ(engine.devices(), 1);
  }
}

TEST(PreviewEngine, RefusesPaymentsAndKeepsSettingsInMemory) {
  PreviewEngine engine;
  Recorder seen(engine);
  const CheckoutResult result = QCoro::waitFor(engine.checkout(QStringLiteral("monthly")));
  EXPECT_TRUE(result.failed());
  EXPECT_EQ(result.error, QStringLiteral("The preview cannot take payments."));
  EXPECT_TRUE(result.url.isEmpty());

  EXPECT_EQ(QCoro::waitFor(engine.setRenewal(true)), std::nullopt);
  QCoro::waitFor(engine.refreshAccount());
  // Neither the refused checkout nor the renewal and refresh calls notify listeners.
  EXPECT_TRUE(seen.steps.empty());

  QCoro::waitFor(engine.setConnectOnOpen(true));
  QCoro::waitFor(engine.setStartWithWindows(true));
  EXPECT_TRUE(engine.connectOnOpen());
  EXPECT_TRUE(engine.startup());
  // One notification for each of the two settings.
  EXPECT_EQ(seen.steps.size(), 2u);
  EXPECT_FALSE(engine.paidUntil().has_value());
  EXPECT_FALSE(engine.renews().has_value());
  EXPECT_FALSE(engine.message().has_value());
}

}  // namespace
}  // namespace kivo
