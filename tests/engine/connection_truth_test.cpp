#include <gtest/gtest.h>

#include <QFile>

#include "data/locations.h"
#include "support/engine/recorded_links.h"
#include "support/event_loop.h"
#include "support/test_files.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::RecordedWorld;

// The real engine on recorded answers: what the window is told while the daemon holds,
// restores or lets go of the connection.
class ConnectionTruth : public ::testing::Test {
 protected:
  void SetUp() override {
    world.engine().addListener([this] { shown.push_back(engine().state().connection()); });
  }
  RealEngine& engine() { return world.engine(); }
  void load() { QCoro::waitFor(engine().load()); }
  void connectOn() {
    QCoro::waitFor(engine().connect());
    ASSERT_EQ(engine().phase(), Phase::on) << engine().message().value_or(QString()).toStdString();
  }
  bool everShown(Phase phase) const {
    return std::any_of(shown.begin(), shown.end(),
                       [phase](const ConnectionView& v) { return v.phase == phase; });
  }
  int asked(const QString& command) { return world.daemon().asked.count(command); }

  RecordedWorld world;
  std::vector<ConnectionView> shown;
};

TEST_F(ConnectionTruth, AConnectionHeldAtStartReadsReconnectingUntilItIsProvenAgain) {
  for (const char* word : {"restoring", "starting"}) {
    SCOPED_TRACE(word);
    shown.clear();
    world.daemon().tunnel = QString::fromLatin1(word);
    world.restart();
    world.engine().addListener([this] { shown.push_back(engine().state().connection()); });
    load();
    ASSERT_FALSE(shown.empty());
    EXPECT_FALSE(everShown(Phase::off));
    EXPECT_TRUE(engine().restoring());
    EXPECT_EQ(engine().phase(), Phase::connecting);
    EXPECT_EQ(engine().message(), restoringMessage());
    // Held for long: the person is told how to get out.
    ASSERT_TRUE(test::runUntil([&] { return engine().message() == stillHeldMessage(); }, 3s));
    EXPECT_EQ(asked(u"connect"_s), 0);

    // The daemon has the tunnel back: proven, then protected.
    world.daemon().tunnel = u"on"_s;
    ASSERT_TRUE(test::runUntil([&] { return engine().phase() == Phase::on; }, 3s));
    EXPECT_FALSE(engine().restoring());
    EXPECT_EQ(engine().checks(), 3);
    EXPECT_FALSE(engine().message());
    EXPECT_FALSE(everShown(Phase::off));
    EXPECT_EQ(asked(u"connect"_s), 0);
  }
}

TEST_F(ConnectionTruth, OneDisconnectEndsAHeldConnection) {
  world.daemon().tunnel = u"restoring"_s;
  load();
  ASSERT_TRUE(engine().restoring());
  QCoro::waitFor(engine().disconnect());
  EXPECT_EQ(engine().phase(), Phase::off);
  EXPECT_FALSE(engine().restoring());
  EXPECT_EQ(world.daemon().tunnel, u"off"_s);
  // Nothing of the wait outlives it.
  const QStringList before = world.daemon().asked;
  test::runFor(200ms);
  EXPECT_EQ(world.daemon().asked, before);
  EXPECT_EQ(engine().phase(), Phase::off);
}

// After a change of the networks the address must be the tunnel's own again; the real one
// never proves anything, whatever country it lies in.
TEST_F(ConnectionTruth, AProofAfterANetworkChangeNeverTakesTheRealAddress) {
  struct Case {
    const char* what;
    bool pro;
  };
  for (const Case& c :
       {Case{"Pro place, the person in its country", true}, Case{"free place", false}}) {
    SCOPED_TRACE(c.what);
    world.restart();
    const Place place = c.pro ? test::berlin() : freePlace();
    engine().select(place);
    // For a Pro place the address before the tunnel was never learnt: its country proves it.
    QString sees = QString::fromLatin1(c.pro ? RecordedWorld::proExit : RecordedWorld::exit4);
    world.service().answers.insert(
        u"/api/me"_s, [&](const std::optional<ApiObject>&) -> std::optional<ApiAnswer> {
          if (world.daemon().tunnel != u"on"_s) return std::nullopt;
          return ApiAnswer{200, {{u"ip"_s, sees}, {u"country"_s, u"DE"_s}}};
        });
    connectOn();
    const int connects = asked(u"connect"_s);

    // The tunnel leaks: the service sees the person's real address, in the place's country.
    sees = QString::fromLatin1(RecordedWorld::realIp);
    shown.clear();
    world.networksChange();
    ASSERT_TRUE(test::runUntil([&] { return engine().restoring(); }, 3s));
    test::runFor(200ms);
    EXPECT_NE(engine().phase(), Phase::on);
    EXPECT_FALSE(everShown(Phase::on));
    EXPECT_EQ(asked(u"connect"_s), connects);  // the daemon's connection, never rebuilt here

    // The tunnel's own address again: protected.
    sees = QString::fromLatin1(c.pro ? RecordedWorld::proExit : RecordedWorld::exit4);
    world.networksChange();
    ASSERT_TRUE(test::runUntil([&] { return engine().phase() == Phase::on; }, 3s));
    EXPECT_GE(engine().checks(), 1);
  }
}

TEST_F(ConnectionTruth, ARestoreWhoseIpv6ProofKeepsFailingEndsOnWithAMessage) {
  connectOn();
  ASSERT_EQ(engine().checks(), 3);
  world.daemon().tunnel = u"restoring"_s;
  ASSERT_TRUE(test::runUntil([&] { return engine().restoring(); }, 3s));
  world.probe().ipv6Reachable = false;
  world.daemon().tunnel = u"on"_s;
  ASSERT_TRUE(test::runUntil([&] { return engine().phase() == Phase::on; }, 3s));
  EXPECT_EQ(engine().checks(), 2);
  EXPECT_EQ(engine().message(), u"Reconnected, but not every check passed this time."_s);
  // It rests there: no tunnel rebuilt, no proofs round and round.
  const int lookups = world.probe().lookups;
  test::runFor(300ms);
  EXPECT_EQ(engine().phase(), Phase::on);
  EXPECT_EQ(world.probe().lookups, lookups);
  EXPECT_EQ(asked(u"connect"_s), 1);
}

TEST_F(ConnectionTruth, TheDaemonLettingGoReadsNotProtected) {
  for (const char* word : {"off", "stopping"}) {
    SCOPED_TRACE(word);
    connectOn();
    world.daemon().tunnel = QString::fromLatin1(word);
    ASSERT_TRUE(test::runUntil([&] { return engine().phase() == Phase::off; }, 3s));
    EXPECT_EQ(engine().message(), u"The tunnel was taken down outside this window."_s);
    EXPECT_EQ(engine().checks(), 0);
    world.daemon().tunnel = u"off"_s;
  }
}

TEST_F(ConnectionTruth, AConnectElsewhereWhileHeldSaysWhyAndKeepsTheBlock) {
  world.daemon().tunnel = u"restoring"_s;
  load();
  ASSERT_TRUE(engine().restoring());
  // Nothing but the tunnel reaches the service while the daemon holds traffic back.
  world.service().answers.remove(u"/api/v1/device"_s);
  world.service().answers.remove(u"/api/v1/pro/connect"_s);
  engine().select(test::berlin());
  const QString blocked = u"Blocked until the tunnel is back. Disconnect to change places."_s;
  ASSERT_TRUE(test::runUntil([&] { return engine().message() == blocked; }, 3s));
  EXPECT_TRUE(engine().restoring());
  EXPECT_EQ(asked(u"disconnect"_s), 0);
  EXPECT_EQ(world.daemon().tunnel, u"restoring"_s);
  QCoro::waitFor(engine().disconnect());
  EXPECT_EQ(engine().phase(), Phase::off);
  EXPECT_EQ(world.daemon().tunnel, u"off"_s);
}

TEST_F(ConnectionTruth, ALateAnswerOfTheDaemonAtStartIsTakenUpWhenItComes) {
  world.daemon().tunnel = u"on"_s;
  world.daemon().statusDelay = 400ms;  // past the start's limit, within a control run's
  load();
  EXPECT_EQ(engine().phase(), Phase::off);
  ASSERT_TRUE(test::runUntil([&] { return engine().phase() == Phase::on; }, 3s));
  EXPECT_EQ(engine().checks(), 3);
  // And the way out knows of it.
  QCoro::waitFor(engine().disconnect());
  EXPECT_EQ(world.daemon().tunnel, u"off"_s);
}

TEST_F(ConnectionTruth, OneStatusRunAtATime) {
  connectOn();
  world.daemon().statusDelay = 200ms;  // far longer than the watch's period
  world.daemon().mostStatusesAtOnce = 0;
  const int before = asked(u"status"_s);
  test::runFor(800ms);
  EXPECT_GT(asked(u"status"_s), before);
  EXPECT_EQ(world.daemon().mostStatusesAtOnce, 1);
}

TEST_F(ConnectionTruth, AFileSetAsideIsOfferedUntilThePersonDecides) {
  QDir().mkpath(world.stateDir());
  QFile torn(world.stateDir() + u"/account.json"_s);
  ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
  torn.write("{\"number\":");
  torn.close();
  load();
  ASSERT_EQ(engine().unreadableAccount(), u"account-unreadable.json"_s);
  // Not decided: offered again at the next start, and no number is made meanwhile.
  world.restart();
  load();
  ASSERT_EQ(engine().unreadableAccount(), u"account-unreadable.json"_s);
  EXPECT_TRUE(QCoro::waitFor(engine().makeNumber()).has_value());
  EXPECT_FALSE(engine().number());

  engine().allowNewNumber();
  world.restart();
  load();
  EXPECT_FALSE(engine().unreadableAccount());
  EXPECT_FALSE(engine().message());
  EXPECT_FALSE(QCoro::waitFor(engine().makeNumber()).has_value());
  EXPECT_EQ(engine().number(), u"123456789012345"_s);
  // The file set aside stays where it was.
  EXPECT_TRUE(QFile::exists(world.stateDir() + u"/account-unreadable.json"_s));
}

TEST_F(ConnectionTruth, AnAccountFileThatAppearsAfterTheStartIsOpenedNotWrittenOver) {
  const QByteArray theirs = R"({"number":"111111111111111"})";
  const auto appear = [&] {
    QDir().mkpath(world.stateDir());
    QFile file(world.stateDir() + u"/account.json"_s);
    file.open(QIODevice::WriteOnly);
    file.write(theirs);
  };
  struct Case {
    const char* what;
    bool whileAsked;
  };
  for (const Case& c :
       {Case{"before the number is asked for", false}, Case{"while the service makes one", true}}) {
    SCOPED_TRACE(c.what);
    QFile::remove(world.stateDir() + u"/account.json"_s);
    world.restart();
    load();
    ASSERT_FALSE(engine().number());
    if (c.whileAsked) {
      world.service().answers.insert(u"/api/v1/account"_s, [&](const std::optional<ApiObject>&) {
        appear();
        return std::optional(ApiAnswer{200, {{u"number"_s, u"123456789012345"_s}}});
      });
    } else {
      appear();
    }
    EXPECT_FALSE(QCoro::waitFor(engine().makeNumber()).has_value());
    EXPECT_EQ(engine().number(), u"111111111111111"_s);
    EXPECT_FALSE(engine().fresh());
    EXPECT_EQ(test::readFile(world.stateDir() + u"/account.json"_s), theirs);
  }
}

TEST(TunnelWatch, TheTunnelsOwnDeviceIsNoNetworkChange) {
  struct Case {
    const char* name;
    const char* shown;
    bool tunnels;
  };
  const Case cases[]{
      {"kivo1a2b3c4d", "kivo1a2b3c4d", true},  // Linux
      {"ethernet_32777", "kivo", true},        // Windows, under the configuration's name
      {"eth0", "Ethernet", false},
      {"kivomatic", "kivo LAN", false},
      {"wlan0", "kivo2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        TunnelWatch::isTunnelInterface(QString::fromLatin1(c.name), QString::fromUtf8(c.shown)),
        c.tunnels);
  }
}

}  // namespace
}  // namespace kivo
