#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/real_engine.h"
#include "support/test_files.h"
#include "support/event_loop.h"
#include "support/fake_program.h"
#include "support/free_port.h"
#include "support/scoped_env.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// A real engine on files in a temporary folder, with a fake daemon and no service.
class RealEngineFiles : public ::testing::Test {
 protected:
  QString stateDir() const { return root.path() + QStringLiteral("/Kivo"); }
  QString daemon(const QString& statusReply) {
    return test::writeScript(root.path(), QStringLiteral("kivod"),
                             QStringLiteral("echo \"$2\" >> '%1/calls'\n"
                                            "[ \"$2\" = status ] && echo '%2'\n"
                                            "exit 0")
                                 .arg(root.path(), statusReply));
  }

  QTemporaryDir root;
  QTemporaryDir config;
  // Nothing answers there, so account refreshes fail at once.
  test::ScopedEnv service{"KIVO_SERVICE_HOST",
                          QStringLiteral("127.0.0.1:%1").arg(test::freePort())};
  test::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
};

TEST_F(RealEngineFiles, LoadRestoresTheFilesAndTakesOverARunningTunnel) {
  ASSERT_TRUE(test::writeFile(stateDir() + QStringLiteral("/account.json"), R"({"number":"123456789012345"})"));
  ASSERT_TRUE(test::writeFile(stateDir() + QStringLiteral("/settings.json"),
            R"({"startup":true,"auto":true,"place":"DE-Berlin"})"));
  RealEngine engine(daemon(QStringLiteral(R"({"tunnel":"on"})")), stateDir());
  int notifications = 0;
  engine.addListener([&] { ++notifications; });

  QCoro::waitFor(engine.load());
  EXPECT_EQ(engine.number(), QStringLiteral("123456789012345"));
  EXPECT_TRUE(engine.startup());
  EXPECT_TRUE(engine.connectOnOpen());
  EXPECT_EQ(engine.place().id(), QStringLiteral("DE-Berlin"));
  // Taken over, but no check is shown before the proofs have run.
  EXPECT_EQ(engine.phase(), Phase::checking);
  EXPECT_EQ(engine.checks(), 0);
  EXPECT_GE(notifications, 1);
  EXPECT_FALSE(engine.preview());
}

TEST_F(RealEngineFiles, LoadLeavesTheTunnelOffUnlessTheDaemonSaysOn) {
  for (const QString& reply : {QStringLiteral(R"({"tunnel":"starting"})"),
                               QStringLiteral(R"({"error":"pipe"})"), QStringLiteral("garbage")}) {
    SCOPED_TRACE(reply.toStdString());
    RealEngine engine(daemon(reply), stateDir());
    QCoro::waitFor(engine.load());
    EXPECT_EQ(engine.phase(), Phase::off);
    EXPECT_EQ(engine.checks(), 0);
  }
  RealEngine notInstalled(root.path() + QStringLiteral("/missing"), stateDir());
  QCoro::waitFor(notInstalled.load());
  EXPECT_EQ(notInstalled.phase(), Phase::off);
  EXPECT_FALSE(notInstalled.number().has_value());
  EXPECT_EQ(notInstalled.place().id(), QStringLiteral("US-New York"));
}

TEST_F(RealEngineFiles, ConnectOnOpenIsSaved) {
  RealEngine engine(daemon(QStringLiteral("{}")), stateDir());
  int notifications = 0;
  engine.addListener([&] { ++notifications; });
  QCoro::waitFor(engine.setConnectOnOpen(true));
  EXPECT_TRUE(engine.connectOnOpen());
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(test::readFile(stateDir() + QStringLiteral("/settings.json")),
            R"({"startup":false,"auto":true,"place":"US-New York"})");
}

TEST_F(RealEngineFiles, StartWithTheSystemOnAndOffLeavesNoEntry) {
  RealEngine engine(daemon(QStringLiteral("{}")), stateDir());
  const QString entry = config.path() + QStringLiteral("/autostart/kivo.desktop");

  QCoro::waitFor(engine.setStartWithWindows(true));
  EXPECT_TRUE(engine.startup());
  EXPECT_TRUE(QFile::exists(entry));
  EXPECT_EQ(test::readFile(stateDir() + QStringLiteral("/settings.json")),
            R"({"startup":true,"auto":false,"place":"US-New York"})");

  QCoro::waitFor(engine.setStartWithWindows(false));
  EXPECT_FALSE(engine.startup());
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_EQ(test::readFile(stateDir() + QStringLiteral("/settings.json")),
            R"({"startup":false,"auto":false,"place":"US-New York"})");
}

TEST_F(RealEngineFiles, StartWithTheSystemStaysWhenTheEntryCannotBeWritten) {
  // A file where the autostart folder should be: the entry cannot be written.
  ASSERT_TRUE(test::writeFile(config.path() + QStringLiteral("/autostart"), "not a folder"));
  RealEngine engine(daemon(QStringLiteral("{}")), stateDir());
  QCoro::waitFor(engine.setStartWithWindows(true));
  EXPECT_FALSE(engine.startup());
  EXPECT_EQ(test::readFile(stateDir() + QStringLiteral("/settings.json")),
            R"({"startup":false,"auto":false,"place":"US-New York"})");
}

}  // namespace
}  // namespace kivo
