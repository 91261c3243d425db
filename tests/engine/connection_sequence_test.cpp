#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include "build_settings.h"
#include "data/locations.h"
#include "support/engine/engine_world.h"
#include "support/event_loop.h"
#include "support/fake_program.h"
#include "support/scoped_env.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// What a reader saw at each change: phase, checks and message.
struct Seen {
  Phase phase;
  int checks;
  QString message;
};

class ConnectionSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.service().started());
    engine.addListener([this] {
      seen.push_back({engine.phase(), engine.checks(), engine.message().value_or(QString())});
    });
  }

  // Connects and waits until the sequence has ended.
  void connectAndSettle() {
    QCoro::Task<> run = engine.connect();
    ASSERT_TRUE(test::runUntil([&] { return run.isReady(); }, 30s));
  }

  bool sawMessage(const QString& text) const {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.message == text; });
  }

  // The address test failed: the tunnel is down again and the user is told why.
  void expectStoppedForTheAddress() {
    EXPECT_EQ(engine.phase(), Phase::off);
    EXPECT_EQ(engine.checks(), 0);
    EXPECT_EQ(engine.message(),
              u"The tunnel started but your address did not change, so it was stopped."_s);
    EXPECT_FALSE(world.tunnelUp());
  }

  QString unreachable() { return u"Could not reach 127.0.0.1:%1."_s.arg(world.service().port()); }

  test::EngineWorld world;
  RealEngine& engine = world.engine();
  std::vector<Seen> seen;
};

TEST_F(ConnectionSequence, FreePlaceConnectsWithAllThreeProofs) {
  world.installDaemon();
  world.exitWhenChecking();
  connectAndSettle();

  EXPECT_EQ(engine.phase(), Phase::on);
  EXPECT_EQ(engine.checks(), 3);
  EXPECT_FALSE(engine.message().has_value());
  EXPECT_TRUE(world.tunnelUp());
  // A number was made on the way, and the address before the tunnel was read.
  ASSERT_TRUE(engine.number().has_value());
  EXPECT_TRUE(engine.fresh());
  EXPECT_EQ(engine.seen().ip, QString::fromLatin1(test::EngineWorld::realIp));

  const QJsonObject request = QJsonDocument::fromJson(world.connectRequest()).object();
  EXPECT_EQ(request.keys(),
            (QStringList{"address4", "address6", "dns", "endpoint", "server_pubkey"}));
  EXPECT_TRUE(
      world.connectRequest().startsWith(R"({"endpoint":"203.0.113.10:51820","server_pubkey":)"));
  // The one name server the service gives goes to the daemon as a list.
  EXPECT_EQ(request.value(u"dns").toArray(), QJsonArray{u"10.64.0.1"_s});

  const QStringList calls = world.daemonCalls();
  EXPECT_EQ(calls.mid(0, 3), (QStringList{"status", "pubkey", "connect"}));

  // The phases in order, each proof counted on the way.
  std::vector<std::pair<Phase, int>> path;
  for (const Seen& s : seen) {
    if (path.empty() || path.back() != std::pair(s.phase, s.checks))
      path.push_back({s.phase, s.checks});
  }
  const std::vector<std::pair<Phase, int>> expected{{Phase::connecting, 0},
                                                    {Phase::checking, 0},
                                                    {Phase::checking, 1},
                                                    {Phase::checking, 2},
                                                    {Phase::on, 3}};
  EXPECT_EQ(path, expected);
}

TEST_F(ConnectionSequence, AddressThatNeverChangesTakesTheTunnelDown) {
  world.installDaemon();
  connectAndSettle();
  expectStoppedForTheAddress();
  EXPECT_EQ(world.daemonCalls().last(), u"disconnect"_s);
}

TEST_F(ConnectionSequence, ProofsAfterTheAddressOnlyDecideHowManyAreShown) {
  // The lookup answer is for the host each place looks up: the probe host for the free place,
  // the service host for a Pro place (whose IPv6 test looks it up again).
  struct Case {
    const char* what;
    bool pro;
    QList<QHostAddress> lookupAnswer;
    bool ipv6Reachable;
    int checks;
  };
  const QList<QHostAddress> service{QHostAddress(u"127.0.0.1"_s), QHostAddress(u"::1"_s)};
  const std::vector<Case> cases{
      {"free, lookup outside the tunnel", false, {QHostAddress(u"192.0.2.1"_s)}, true, 1},
      {"free, IPv6 not carried", false, {QHostAddress(u"10.64.0.1"_s)}, false, 2},
      {"pro, lookup failing", true, {}, false, 1},
      {"pro, IPv6 reachable", true, service, true, 2},
      {"pro, IPv6 blocked", true, service, false, 3},
  };
  world.installDaemon();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::EngineWorld fresh;
    fresh.installDaemon();
    RealEngine& e = fresh.engine();
    if (c.pro) {
      fresh.holdNumber(fresh.makeAccount(true));
      e.select(test::berlin());
    }
    fresh.probe().answers.insert(c.pro ? u"127.0.0.1"_s : QString::fromUtf8(build::probeHost),
                                 c.lookupAnswer);
    fresh.probe().ipv6Reachable = c.ipv6Reachable;
    fresh.exitWhenChecking(c.pro ? u"192.0.2.99"_s : u"203.0.113.10"_s);
    e.connect();
    ASSERT_TRUE(test::runUntil([&] { return e.phase() == Phase::on; }, 30s));
    EXPECT_EQ(e.checks(), c.checks);
  }
}

TEST_F(ConnectionSequence, ProPlaceSendsTheProParameters) {
  world.installDaemon();
  world.holdNumber(world.makeAccount(true));
  engine.select(test::berlin());
  world.exitWhenChecking(u"192.0.2.99"_s);
  connectAndSettle();
  ASSERT_EQ(engine.phase(), Phase::on);
  const QByteArray request = world.connectRequest();
  EXPECT_TRUE(request.startsWith(R"({"endpoint":)"));
  EXPECT_TRUE(request.contains(R"(,"address6":"","dns":)"));
  EXPECT_TRUE(request.contains(R"(,"private_key":)"));
}

TEST_F(ConnectionSequence, ProNoticeFromTry24AndTheCountryRuleWithoutAnEarlierAddress) {
  world.installDaemon();
  world.holdNumber(world.makeAccount(true));
  engine.select(test::berlin());
  // /api/me fails once, so the address before the tunnel stays unknown.
  world.service().next(ApiObject{{u"mode"_s, u"html"_s}});
  world.service().configure(ApiObject{{u"ip"_s, u"192.0.2.99"_s}, {u"country"_s, u"FR"_s}});
  const QString notice =
      u"Setting up your Pro key on the network. The first time can take a few minutes."_s;
  // The service reports the place's country once the notice is up.
  engine.addListener([&] {
    if (engine.message() == notice) {
      QTimer::singleShot(0, [&] { world.service().configure(ApiObject{{u"country"_s, u"de"_s}}); });
    }
  });
  connectAndSettle();
  EXPECT_EQ(engine.phase(), Phase::on);
  EXPECT_GE(engine.checks(), 1);
  EXPECT_FALSE(engine.message().has_value());
  EXPECT_TRUE(sawMessage(notice));
}

TEST_F(ConnectionSequence, RefusalsEndOffWithTheirMessage) {
  const auto answer = [](int status, const QString& body) {
    return ApiObject{{u"status"_s, status}, {u"body"_s, body}};
  };
  const ApiObject registered = answer(200, u"{}"_s);
  struct Case {
    const char* what;
    bool pro;
    std::vector<ApiObject> answers;  // lined up from the first /api/me on
    QString message;                 // none: the service was not reached
  };
  const std::vector<Case> cases{
      {"unknown account",
       false,
       {answer(200, u"{}"_s), answer(404, uR"({"error":"no_account"})"_s)},
       u"This account number is not known. Open Account to use another one."_s},
      {"device wait",
       false,
       {answer(200, u"{}"_s), answer(429, uR"({"error":"wait"})"_s)},
       u"Too many tries from this network. Wait a little and try again."_s},
      {"device other",
       false,
       {answer(200, u"{}"_s), answer(403, uR"({"error":"device_limit"})"_s)},
       u"The account system refused the device (device_limit)."_s},
      {"device without a code",
       false,
       {answer(200, u"{}"_s), answer(500, u"{}"_s)},
       u"The account system refused the device (HTTP 500)."_s},
      {"device unanswered", false, {answer(200, u"{}"_s), ApiObject{{u"mode"_s, u"array"_s}}}, {}},
      {"pro other",
       true,
       {answer(200, u"{}"_s), registered, answer(500, uR"({"error":"busy"})"_s)},
       u"The Pro location could not be reached (busy)."_s},
      {"pro unanswered",
       true,
       {answer(200, u"{}"_s), registered, ApiObject{{u"mode"_s, u"html"_s}}},
       {}},
  };
  world.installDaemon();
  const QString free = world.makeAccount(false);
  const QString pro = world.makeAccount(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.holdNumber(c.pro ? pro : free);
    engine.select(c.pro ? test::berlin() : freePlace());
    for (const ApiObject& next : c.answers) world.service().next(next);
    seen.clear();
    connectAndSettle();
    EXPECT_EQ(engine.phase(), Phase::off);
    EXPECT_EQ(engine.checks(), 0);
    EXPECT_EQ(engine.message(), c.message.isEmpty() ? unreachable() : c.message);
    EXPECT_FALSE(world.tunnelUp());
  }
}

TEST_F(ConnectionSequence, ProPlaceWithoutProFallsBackToTheFreePlaceInMemory) {
  world.installDaemon();
  world.holdNumber(world.makeAccount(false));
  engine.select(test::berlin());  // saved
  // Told before the account refresh could move the choice.
  world.service().next(ApiObject{{u"body"_s, u"{}"_s}});
  connectAndSettle();
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_EQ(engine.message(), u"This location needs Pro."_s);
  EXPECT_FALSE(engine.pro());
  EXPECT_EQ(engine.place().id(), freePlace().id());
  QFile settings(world.stateDir() + u"/settings.json"_s);
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_TRUE(settings.readAll().contains("DE-Berlin"));
}

TEST_F(ConnectionSequence, ProPlaceWhoseServerIsDown) {
  world.installDaemon();
  world.holdNumber(world.makeAccount(true));
  engine.select(test::berlin());
  world.service().configure(ApiObject{{u"down"_s, QJsonArray{u"DE-Berlin"_s}}});
  connectAndSettle();
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_EQ(engine.message(), u"No server in Berlin is answering right now. Pick another city."_s);
}

TEST_F(ConnectionSequence, DaemonFailures) {
  struct Case {
    const char* what;
    QString command;
    QString reply;
    QString message;
  };
  const std::vector<Case> cases{
      {"no public key", u"pubkey"_s, u"{}"_s, u"The Kivo service did not answer."_s},
      {"connect refused", u"connect"_s, uR"({"error":"bad endpoint"})"_s,
       u"The tunnel could not start (bad endpoint)."_s},
      {"connect unreadable", u"connect"_s, u"oops"_s, u"The tunnel could not start (ctl)."_s},
      {"connect without a reason", u"connect"_s, uR"({"ok":false})"_s,
       u"The tunnel could not start (no reason given)."_s},
  };
  world.installDaemon();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(world.daemonDir() + u"/reply.pubkey"_s);
    QFile::remove(world.daemonDir() + u"/reply.connect"_s);
    world.daemonAnswers(c.command, c.reply);
    seen.clear();
    connectAndSettle();
    EXPECT_EQ(engine.phase(), Phase::off);
    EXPECT_EQ(engine.message(), c.message);
    EXPECT_EQ(world.daemonCalls().last(), u"disconnect"_s);
  }
}

TEST_F(ConnectionSequence, ServiceNotInstalledAsksOnceAndGivesUpWhenDeclined) {
  QTemporaryDir bin;
  const QString asked = bin.filePath(u"asked"_s);
  test::writeScript(bin.path(), u"pkexec"_s, u"echo \"$@\" >> '%1'; exit 126"_s.arg(asked));
  test::ScopedEnv pkexec("KIVO_PKEXEC", bin.filePath(u"pkexec"_s));

  connectAndSettle();
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_EQ(engine.message(), u"Kivo could not set up its service. Nothing was changed."_s);
  EXPECT_TRUE(sawMessage(u"Windows will ask once to let Kivo set up its service."_s));
  QFile log(asked);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll(), (world.daemonDir() + u"/kivod install\n"_s).toUtf8());
  // One question before, twenty polls after, and the tunnel taken down.
  const QStringList calls = world.daemonCalls();
  EXPECT_EQ(calls.count(u"status"_s), 21);
  EXPECT_EQ(calls.last(), u"disconnect"_s);
}

TEST_F(ConnectionSequence, AnAccountTheServiceTurnsAwayIsToldWhomToAsk) {
  world.installDaemon();
  world.daemonAnswers(u"status"_s,
                      uR"({"error":"Permission denied: the account ann may not use Kivo on this )"
                      uR"(computer. Ask the computer's owner to add it to the group kivo )"
                      uR"((sudo adduser ann kivo)."})"_s);
  // The installer would let the account in, had the owner given their password.
  QTemporaryDir bin;
  test::writeScript(bin.path(), u"pkexec"_s, u"exit 126"_s);
  test::ScopedEnv pkexec("KIVO_PKEXEC", bin.filePath(u"pkexec"_s));

  connectAndSettle();
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_EQ(engine.message(),
            u"The account ann may not use Kivo on this computer. Ask the "
            u"computer's owner to add it to the group kivo (sudo adduser ann "
            u"kivo)."_s);
  EXPECT_FALSE(world.daemonCalls().contains(u"connect"_s));
}

TEST_F(ConnectionSequence, ServiceInstalledOnRequestGoesOn) {
  QTemporaryDir bin;
  test::writeScript(bin.path(), u"pkexec"_s, u"touch '%1/installed'"_s.arg(world.daemonDir()));
  test::ScopedEnv pkexec("KIVO_PKEXEC", bin.filePath(u"pkexec"_s));
  world.exitWhenChecking();
  connectAndSettle();
  EXPECT_EQ(engine.phase(), Phase::on);
  EXPECT_FALSE(engine.message().has_value());
}

TEST_F(ConnectionSequence, DaemonThatCannotRunStillDisconnects) {
  RealEngine broken(world.daemonDir() + u"/missing"_s, world.stateDir());
  QCoro::waitFor(broken.disconnect());
  EXPECT_EQ(broken.phase(), Phase::off);
  EXPECT_EQ(broken.checks(), 0);
}

TEST_F(ConnectionSequence, CancelDuringCheckingWins) {
  world.installDaemon();
  engine.connect();
  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::checking; }, 30s));
  QCoro::waitFor(engine.disconnect());
  EXPECT_EQ(engine.phase(), Phase::off);
  seen.clear();
  // The superseded connect keeps trying the address for a while: it must not touch anything.
  test::runFor(800ms);
  for (const Seen& s : seen) EXPECT_EQ(s.phase, Phase::off);
  EXPECT_FALSE(engine.message().has_value());
  EXPECT_FALSE(world.tunnelUp());
}

TEST_F(ConnectionSequence, ChoosingAPlace) {
  world.installDaemon();
  world.holdNumber(world.makeAccount(true));
  // Off: only the choice is saved.
  seen.clear();
  engine.select(test::berlin());
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_TRUE(world.daemonCalls().filter(u"connect"_s).isEmpty());
  // The same place again: nothing at all.
  seen.clear();
  engine.select(*findPlace(u"DE-Berlin"_s));
  EXPECT_TRUE(seen.empty());

  world.exitWhenChecking(u"192.0.2.99"_s);
  connectAndSettle();
  ASSERT_EQ(engine.phase(), Phase::on);
  // Another place while on reconnects at once.
  engine.select(*findPlace(u"DE-Frankfurt"_s));
  EXPECT_EQ(engine.phase(), Phase::connecting);
  world.service().configure(ApiObject{{u"ip"_s, QString::fromLatin1(test::EngineWorld::realIp)}});
  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::on; }, 30s));
  EXPECT_EQ(world.daemonCalls().count(u"connect"_s), 2);
}

// A JSON body for the service to answer with next.
ApiObject answer(const QJsonObject& body) {
  return ApiObject{
      {u"body"_s, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))}};
}

TEST_F(ConnectionSequence, NoAddressIsEverProofWhateverExitsTheServiceGave) {
  world.installDaemon();
  world.holdNumber(world.makeAccount(false));
  ConnectTimings quick;
  quick.statusPoll = 10ms;
  quick.addressRetry = 10ms;
  quick.freeAddressTries = 2;
  engine.setTimings(quick);
  // Each exit a real address, an empty text or missing; /api/me without an address or with
  // an empty one.
  const std::optional<QString> exits[]{u"203.0.113.10"_s, u""_s, std::nullopt};
  const std::optional<QString> addresses[]{u""_s, std::nullopt};
  for (const std::optional<QString>& exit4 : exits) {
    for (const std::optional<QString>& exit6 : exits) {
      for (const std::optional<QString>& ip : addresses) {
        const auto show = [](const std::optional<QString>& text) {
          return text ? u'"' + *text + u'"' : u"missing"_s;
        };
        SCOPED_TRACE(
            (u"exit4 %1, exit6 %2, ip %3"_s.arg(show(exit4), show(exit6), show(ip))).toStdString());
        QJsonObject server{{u"endpoint"_s, u"203.0.113.10:51820"_s},
                           {u"pubkey"_s, QString::fromLatin1(test::EngineWorld::pubkey)}};
        if (exit4) server.insert(u"exit4"_s, *exit4);
        if (exit6) server.insert(u"exit6"_s, *exit6);
        QJsonObject me{{u"country"_s, u"SE"_s}, {u"city"_s, u"Stockholm"_s}};
        if (ip) me.insert(u"ip"_s, *ip);
        world.service().next(answer(me));  // before the tunnel
        world.service().next(answer({{u"server"_s, server},
                                     {u"address4"_s, u"10.64.0.2/32"_s},
                                     {u"address6"_s, u"fd00::2/128"_s},
                                     {u"dns"_s, u"10.64.0.1"_s}}));
        for (int i = 0; i < quick.freeAddressTries; ++i) world.service().next(answer(me));
        connectAndSettle();
        expectStoppedForTheAddress();
      }
    }
  }
}

TEST_F(ConnectionSequence, WithoutAnAddressBeforeTheTunnelOnlyTheCountryProvesAProPlace) {
  world.installDaemon();
  world.holdNumber(world.makeAccount(true));
  engine.select(test::berlin());
  ConnectTimings quick;
  quick.statusPoll = 10ms;
  quick.addressRetry = 10ms;
  quick.proAddressTries = 3;
  engine.setTimings(quick);
  // The tunnel's address differs from what was known before, but its country is not the place's.
  world.service().configure(ApiObject{{u"ip"_s, u"192.0.2.99"_s}, {u"country"_s, u"FR"_s}});
  for (const QString& before : {uR"({"country":"SE"})"_s, uR"({"ip":"","country":"SE"})"_s}) {
    SCOPED_TRACE(before.toStdString());
    world.service().next(ApiObject{{u"body"_s, before}});
    connectAndSettle();
    // The stand-in text was shown, but never taken as the address before the tunnel.
    EXPECT_EQ(engine.seen().ip, u"Your real address"_s);
    expectStoppedForTheAddress();
  }
}

TEST_F(ConnectionSequence, AnOlderDisconnectEndingLateLeavesANewerConnectAlone) {
  world.installDaemon();
  world.exitWhenChecking();
  connectAndSettle();
  ASSERT_EQ(engine.phase(), Phase::on);
  // The daemon takes the tunnel down at once but its reply comes late.
  world.daemonDelays(u"disconnect"_s, 4);
  QCoro::Task<> disconnecting = engine.disconnect();
  ASSERT_TRUE(test::runUntil([&] { return !world.tunnelUp(); }, 5s));
  QCoro::Task<> connecting = engine.connect();
  ASSERT_TRUE(test::runUntil([&] { return connecting.isReady(); }, 30s));
  ASSERT_EQ(engine.phase(), Phase::on);
  ASSERT_TRUE(test::runUntil([&] { return disconnecting.isReady(); }, 10s));
  test::runFor(300ms);  // where a locate started by the old disconnect would land
  EXPECT_EQ(engine.phase(), Phase::on);
  EXPECT_EQ(engine.checks(), 3);
  EXPECT_EQ(engine.seen().ip, QString::fromLatin1(test::EngineWorld::realIp));
  EXPECT_TRUE(world.tunnelUp());
}

TEST_F(ConnectionSequence, AnAttemptKeepsItsPlaceWhenARefreshResetsTheChoice) {
  world.installDaemon();
  world.holdNumber(world.makeAccount(true));
  engine.select(test::berlin());
  // A Pro tunnel that lets IPv6 out has not earned "IPv6 blocked"; for the free place the same
  // answer would count as a third proof.
  world.probe().ipv6Reachable = true;
  // Time for the refresh while the lookups run.
  world.probe().lookupDelay = 1500ms;
  world.exitWhenChecking(u"192.0.2.99"_s);
  bool refreshed = false;
  bool resetBeforeTheEnd = false;
  engine.addListener([&] {
    if (engine.phase() == Phase::on) resetBeforeTheEnd = engine.place().free;
    if (refreshed || engine.checks() != 1) return;
    refreshed = true;
    // The service now says the plan is free: the refresh moves the choice to the free place.
    QTimer::singleShot(0, [&] {
      world.service().next(ApiObject{{u"body"_s, uR"({"found":true,"plan":"Free"})"_s}});
      engine.refreshAccount();
    });
  });
  connectAndSettle();
  ASSERT_TRUE(resetBeforeTheEnd);
  EXPECT_EQ(engine.phase(), Phase::on);
  EXPECT_EQ(engine.checks(), 2);
}

TEST_F(ConnectionSequence, ATunnelThatNeverReportsOnLeavesTheDecisionToTheAddress) {
  world.installDaemon();
  world.daemonAnswers(u"status"_s, uR"({"tunnel":"starting"})"_s);
  ConnectTimings quick;
  quick.statusPoll = 10ms;
  quick.addressRetry = 10ms;
  quick.startPolls = 5;
  engine.setTimings(quick);
  world.exitWhenChecking();
  connectAndSettle();
  EXPECT_EQ(engine.phase(), Phase::on);
  EXPECT_EQ(engine.checks(), 3);
  // One status question before, then exactly the start polls.
  const QStringList calls = world.daemonCalls();
  const qsizetype connected = calls.indexOf(u"connect"_s);
  ASSERT_GE(connected, 0);
  EXPECT_EQ(calls.mid(connected + 1).count(u"status"_s), 5);
}

TEST_F(ConnectionSequence, LocateReadsWhereThePcIsOnlyWhileOff) {
  world.service().configure(
      ApiObject{{u"ip"_s, u"198.51.100.44"_s}, {u"country"_s, u"de"_s}, {u"city"_s, u"Berlin"_s}});
  QCoro::waitFor(engine.locate());
  EXPECT_EQ(engine.seen().ip, u"198.51.100.44"_s);
  EXPECT_EQ(engine.seen().text, u"Berlin, Germany"_s);

  // No answer: what was seen stays.
  world.service().next(ApiObject{{u"mode"_s, u"html"_s}});
  QCoro::waitFor(engine.locate());
  EXPECT_EQ(engine.seen().ip, u"198.51.100.44"_s);

  // Not off: nothing is asked.
  world.installDaemon();
  world.exitWhenChecking();
  connectAndSettle();
  ASSERT_EQ(engine.phase(), Phase::on);
  world.service().configure(ApiObject{{u"ip"_s, u"203.0.113.77"_s}});
  seen.clear();
  QCoro::waitFor(engine.locate());
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(engine.seen().ip, u"198.51.100.44"_s);
}

TEST_F(ConnectionSequence, ConnectShowsTheAttemptBeforeTheAddressIsRead) {
  world.installDaemon();
  engine.connect();
  // Nothing waited for yet: the button and the message already tell of the attempt.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().phase, Phase::connecting);
  EXPECT_TRUE(seen.front().message.isEmpty());
  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::off; }, 30s));
}

// An address read that began before a connect or disconnect answers for another network: it
// is dropped, however the engine got back to off meanwhile.
TEST_F(ConnectionSequence, AnAddressReadOlderThanTheAttemptIsDropped) {
  world.installDaemon();
  world.service().next(ApiObject{{u"status"_s, 200},
                                 {u"body"_s, uR"({"ip":"192.0.2.66","country":"SE"})"_s},
                                 {u"delayMs"_s, 1500}});
  QCoro::Task<> locating = engine.locate();
  // A connect that fails its address test goes back to off while the old read still runs.
  ConnectTimings quick;
  quick.statusPoll = 10ms;
  quick.addressRetry = 10ms;
  quick.freeAddressTries = 2;
  engine.setTimings(quick);
  test::runFor(200ms);
  connectAndSettle();
  expectStoppedForTheAddress();
  ASSERT_TRUE(test::runUntil([&] { return locating.isReady(); }, 10s));
  EXPECT_EQ(engine.seen().ip, QString::fromLatin1(test::EngineWorld::realIp));
}

// The address before the tunnel is of the network the attempt starts on: when it cannot be
// read, one from before proves nothing.
// The older address is kept, but it may be another network's: the place's country decides.
TEST_F(ConnectionSequence, AFailedAddressReadLeavesTheOlderAddressInDoubt) {
  world.installDaemon();
  world.holdNumber(world.makeAccount(true));
  engine.select(test::berlin());
  QCoro::waitFor(engine.locate());
  ASSERT_EQ(engine.seen().ip, QString::fromLatin1(test::EngineWorld::realIp));
  ConnectTimings quick;
  quick.statusPoll = 10ms;
  quick.addressRetry = 10ms;
  quick.proAddressTries = 3;
  engine.setTimings(quick);
  // Another network: its address differs from the old one, but it is no tunnel's.
  world.service().next(ApiObject{{u"mode"_s, u"html"_s}});
  world.service().configure(ApiObject{{u"ip"_s, u"198.51.100.80"_s}, {u"country"_s, u"SE"_s}});
  connectAndSettle();
  expectStoppedForTheAddress();
}

// A disconnect that ends while a connect request is still with the daemon waits for it and
// takes its tunnel down too.
TEST_F(ConnectionSequence, DisconnectOutlastsAConnectRequestStillWithTheDaemon) {
  world.installDaemon();
  world.daemonHolds(u"connect"_s, 1);
  QCoro::Task<> connecting = engine.connect();
  ASSERT_TRUE(test::runUntil([&] { return world.daemonCalls().contains(u"connect"_s); }, 30s));
  QCoro::Task<> leaving = engine.disconnect();
  ASSERT_TRUE(test::runUntil([&] { return leaving.isReady(); }, 10s));
  EXPECT_EQ(engine.phase(), Phase::off);
  ASSERT_TRUE(test::runUntil([&] { return connecting.isReady(); }, 10s));
  test::runFor(300ms);
  EXPECT_FALSE(world.tunnelUp());
  EXPECT_EQ(engine.phase(), Phase::off);
}

}  // namespace
}  // namespace kivo
