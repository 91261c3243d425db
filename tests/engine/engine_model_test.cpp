/*
 * Checks the state a PreviewEngine starts with, how places and phases compare, and how listeners
 * and a waiting disconnect behave when something is removed under them. Each test that needs an
 * engine builds its own and reads it directly after a call. The listener tests use setFresh(false)
 * as their trigger, because it calls the listeners before it returns. Only the last test runs the
 * event loop, since its disconnect waits on a timer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "data/locations.h"
#include "engine/preview_engine.h"
#include "support/event_loop.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

TEST(EngineModel, StartsOffAtTheFreePlaceWithNothingKnown) {
  PreviewEngine engine;
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_EQ(engine.place().id(), QStringLiteral("US-New York"));
  EXPECT_TRUE(engine.place().free);
  EXPECT_EQ(engine.seen().ip, QStringLiteral("Your real address"));
  EXPECT_EQ(engine.seen().text, QStringLiteral("Your location"));
  EXPECT_DOUBLE_EQ(engine.seen().lat, 20.0);
  EXPECT_DOUBLE_EQ(engine.seen().lon, 10.0);
  EXPECT_EQ(engine.checks(), 0);
  EXPECT_FALSE(engine.number().has_value());
  EXPECT_FALSE(engine.fresh());
  EXPECT_FALSE(engine.pro());
  EXPECT_FALSE(engine.paidUntil().has_value());
  EXPECT_FALSE(engine.renews().has_value());
  EXPECT_EQ(engine.devices(), 0);
  EXPECT_FALSE(engine.message().has_value());
  EXPECT_FALSE(engine.startup());
  EXPECT_FALSE(engine.connectOnOpen());
}

TEST(EngineModel, PlaceIdAndFlagComeFromCodeAndCity) {
  // The id joins code and city, and the flag path uses the code in lower case: "HK" gives hk.svg.
  const Place hongKong{QStringLiteral("HK"), QStringLiteral("Hong Kong"),
                       QStringLiteral("Hong Kong"), 22.32, 114.17, false};
  EXPECT_EQ(hongKong.id(), QStringLiteral("HK-Hong Kong"));
  EXPECT_EQ(hongKong.flag(), QStringLiteral("assets/flags/hk.svg"));
  EXPECT_EQ(freePlace().flag(), QStringLiteral("assets/flags/us.svg"));

  // Compared by id only.
  Place moved = hongKong;
  // Latitude isn't part of the id, so 22.32 and 0 compare equal, while the new city makes the id
  // "HK-Kowloon" and the places differ.
  moved.lat = 0;
  EXPECT_EQ(moved, hongKong);
  moved.city = QStringLiteral("Kowloon");
  EXPECT_FALSE(moved == hongKong);
}

TEST(EngineModel, PhasesAreOrderedAndGrouped) {
  EXPECT_LT(Phase::off, Phase::connecting);
  EXPECT_LT(Phase::checking, Phase::on);
  // Pins the number itself, so a phase inserted before this one fails here even if the order still
  // holds.
  EXPECT_EQ(static_cast<int>(Phase::disconnecting), 4);
  EXPECT_FALSE(isBusy(Phase::off));
  EXPECT_FALSE(isBusy(Phase::on));
  EXPECT_TRUE(isBusy(Phase::connecting));
  EXPECT_TRUE(isBusy(Phase::checking));
  EXPECT_TRUE(isBusy(Phase::disconnecting));
}

TEST(EngineModel, ListenersRunInOrderAndCanBeRemovedEvenWhileRunning) {
  PreviewEngine engine;
  std::vector<QString> calls;
  // Declared before the listener that captures it by reference; the id is filled in by the time
  // that listener runs.
  Engine::ListenerId second = -1;
  engine.addListener([&] { calls.push_back("first"); });
  second = engine.addListener([&] {
    calls.push_back("second");
    engine.removeListener(second);  // a reader that listens once
  });
  const auto third = engine.addListener([&] { calls.push_back("third"); });

  // Fresh is already false on a new engine, so this also shows that listeners are called when the
  // value doesn't change.
  engine.setFresh(false);
  // The second listener's removal of itself mustn't make the same pass skip the third.
  EXPECT_EQ(calls, (std::vector<QString>{"first", "second", "third"}));

  calls.clear();
  engine.removeListener(third);
  engine.setFresh(false);
  EXPECT_EQ(calls, (std::vector<QString>{"first"}));
}

TEST(EngineModel, ListenerRemovedByAnEarlierListenerIsNotCalled) {
  PreviewEngine engine;
  bool laterCalled = false;
  Engine::ListenerId later = -1;
  // Registered first so that it runs first; the removal has to count within the pass already under
  // way.
  engine.addListener([&] { engine.removeListener(later); });
  later = engine.addListener([&] { laterCalled = true; });
  engine.setFresh(false);
  EXPECT_FALSE(laterCalled);
}

TEST(EngineModel, ReaderClearingFreshChangesNothingElse) {
  PreviewEngine engine;
  engine.makeNumber();
  ASSERT_TRUE(engine.fresh());
  const auto number = engine.number();
  const Phase phase = engine.phase();
  const int devices = engine.devices();

  int notifications = 0;
  // Added after makeNumber(), so that only the notification from setFresh() is counted.
  engine.addListener([&] { ++notifications; });
  engine.setFresh(false);

  EXPECT_EQ(notifications, 1);
  EXPECT_FALSE(engine.fresh());
  EXPECT_EQ(engine.number(), number);
  EXPECT_EQ(engine.phase(), phase);
  EXPECT_EQ(engine.devices(), devices);
}

TEST(EngineModel, RunAbandonedByItsEngineNeverTouchesIt) {
  // A disconnect left waiting when the engine goes away must end quietly when its timer fires.
  auto engine = std::make_unique<PreviewEngine>();
  // The call runs up to its first wait before returning, which is why the phase has already
  // changed on the next line.
  QCoro::Task<> run = engine->disconnect();
  ASSERT_EQ(engine->phase(), Phase::disconnecting);
  engine.reset();
  // Shows the engine was destroyed while the run was still waiting, the case this test is about.
  EXPECT_FALSE(run.isReady());
  // Past the 900 ms wait the run resumes, finds its engine gone and ends.
  EXPECT_TRUE(test::runUntil([&] { return run.isReady(); }, 5s));
}

}  // namespace
}  // namespace kivo
