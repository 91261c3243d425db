/*
 * Runs the engine on real files in a temporary folder, with a shell script standing in for the
 * daemon, and checks what it takes from them and what it writes back. At load the stored files
 * give the number, the switches and the place, while the script's status reply alone decides the
 * phase. The setters are checked from both ends: the engine's own answer, and the exact bytes of
 * settings.json. Environment variables steer the service address and the config folder, so they
 * have to be in place before an engine is built. The last test starts several setters at once and
 * looks at where they come to rest.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "engine/real_engine.h"
#include "os/autostart.h"
#include "support/event_loop.h"
#include "support/fake_program.h"
#include "support/free_port.h"
#include "support/scoped_env.h"
#include "support/test_files.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// A real engine on files in a temporary folder, with a fake daemon and no service.
class RealEngineFiles : public ::testing::Test {
 protected:
  // Only a path: nothing is created here, so a test that writes no file starts its engine without
  // a state folder.
  QString stateDir() const { return root.path() + QStringLiteral("/Kivo"); }
  // The script notes its second argument in the calls file and prints the reply only when that
  // argument is "status". The closing exit 0 lets the other commands succeed too; without it the
  // failed comparison would become the script's exit code. The reply stands in single quotes for
  // the shell, so JSON passes through whole but must hold no single quote.
  QString daemon(const QString& statusReply) {
    return test::writeScript(root.path(), QStringLiteral("kivod"),
                             QStringLiteral("echo \"$2\" >> '%1/calls'\n"
                                            "[ \"$2\" = status ] && echo '%2'\n"
                                            "exit 0")
                                 .arg(root.path(), statusReply));
  }

  QTemporaryDir root;
  // Declared before the XDG_CONFIG_HOME variable, whose initializer asks for this path.
  QTemporaryDir config;
  // Nothing answers there, so account refreshes fail at once.
  test::ScopedEnv service{"KIVO_SERVICE_HOST",
                          QStringLiteral("127.0.0.1:%1").arg(test::freePort())};
  // The autostart entry is written under this folder, so toggling it does not touch the config of
  // whoever runs the tests.
  test::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
};

TEST_F(RealEngineFiles, LoadRestoresTheFilesAndTakesOverARunningTunnel) {
  ASSERT_TRUE(test::writeFile(stateDir() + QStringLiteral("/account.json"),
                              R"({"number":"123456789012345"})"));
  // Each value differs from what an engine without files shows (both switches off, New York), so a
  // load that skipped the file would fail below.
  ASSERT_TRUE(test::writeFile(stateDir() + QStringLiteral("/settings.json"),
                              R"({"startup":true,"auto":true,"place":"DE-Berlin"})"));
  RealEngine engine(daemon(QStringLiteral(R"({"tunnel":"on"})")), stateDir());
  int notifications = 0;
  // Added before load(), or the changes made while loading would go uncounted.
  engine.addListener([&] { ++notifications; });

  QCoro::waitFor(engine.load());
  EXPECT_EQ(engine.number(), QStringLiteral("123456789012345"));
  EXPECT_TRUE(engine.startup());
  EXPECT_TRUE(engine.connectOnOpen());
  EXPECT_EQ(engine.place().id(), QStringLiteral("DE-Berlin"));
  // Taken over, but no check is shown before the proofs have run.
  EXPECT_EQ(engine.phase(), Phase::checking);
  EXPECT_EQ(engine.checks(), 0);
  // A lower bound, as load() may report its progress in more than one step.
  EXPECT_GE(notifications, 1);
  EXPECT_FALSE(engine.preview());
}

// A daemon that holds a connection ("on", "starting", "restoring") is taken up elsewhere.
TEST_F(RealEngineFiles, LoadLeavesTheTunnelOffUnlessTheDaemonHoldsIt) {
  // Two replies say the tunnel is not held, one is JSON without a tunnel member, and one is no
  // JSON at all. An answer that cannot be understood has to read as off, never as protected.
  for (const QString& reply :
       {QStringLiteral(R"({"tunnel":"off"})"), QStringLiteral(R"({"tunnel":"stopping"})"),
        QStringLiteral(R"({"error":"pipe"})"), QStringLiteral("garbage")}) {
    SCOPED_TRACE(reply.toStdString());
    RealEngine engine(daemon(reply), stateDir());
    QCoro::waitFor(engine.load());
    EXPECT_EQ(engine.phase(), Phase::off);
    EXPECT_EQ(engine.checks(), 0);
  }
  // With no program at that path the status cannot be asked, yet load() must still finish. No
  // account or settings file was written in this test either, so the number is absent and the
  // place is the default.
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
  // One change, one notification: the listener hears of the saved choice once.
  EXPECT_EQ(notifications, 1);
  // The whole file is written, not only the changed member: the untouched choices go in with their
  // defaults.
  EXPECT_EQ(test::readFile(stateDir() + QStringLiteral("/settings.json")),
            R"({"startup":false,"auto":true,"place":"US-New York"})");
}

TEST_F(RealEngineFiles, StartWithTheSystemOnAndOffLeavesNoEntry) {
  RealEngine engine(daemon(QStringLiteral("{}")), stateDir());
  const QString entry = config.path() + QStringLiteral("/autostart/kivo.desktop");

  QCoro::waitFor(engine.setStartWithWindows(true));
  EXPECT_TRUE(engine.startup());
  // The system's entry and the saved choice have to agree, so both are looked at after each
  // switch.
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
  // The switch reports what the system holds, not what was asked for: the failed write leaves it
  // off, and settings.json says false as well.
  RealEngine engine(daemon(QStringLiteral("{}")), stateDir());
  QCoro::waitFor(engine.setStartWithWindows(true));
  EXPECT_FALSE(engine.startup());
  EXPECT_EQ(test::readFile(stateDir() + QStringLiteral("/settings.json")),
            R"({"startup":false,"auto":false,"place":"US-New York"})");
}

// Windows' `reg` runs as a process of its own: two quick taps run two of them side by side.
TEST_F(RealEngineFiles, QuickTogglesOfStartWithTheSystemEndAsTheLastTap) {
  // Stands for the registry value: the file exists while the start is on, and is gone while it is
  // off.
  const QString value = root.path() + QStringLiteral("/run-value");
  // Adds take longer than deletes: run side by side, an earlier add would end last.
  const QString reg = test::writeScript(root.path(), QStringLiteral("reg"),
                                        QStringLiteral("case \"$1\" in\n"
                                                       "  add) sleep 0.3; echo on > '%1' ;;\n"
                                                       "  delete) rm -f '%1' ;;\n"
                                                       "esac")
                                            .arg(value));
  // Take the taps true, false. Run side by side, the delete would end at once and the add would
  // write its file 0.3 s later, leaving the start on although the last tap said off.
  for (const std::vector<bool>& taps :
       {std::vector<bool>{true, false}, {true, false, true}, {true, false, true, false}}) {
    const bool last = taps.back();
    SCOPED_TRACE(last ? "ends on" : "ends off");
    // A round that ends on leaves the file behind, and the next round must not mistake it for its
    // own result.
    QFile::remove(value);
    RealEngine engine(daemon(QStringLiteral("{}")), stateDir());
    engine.setAutostartWriter([reg](bool on, QString program) {
      return setAutostartWithReg(on, std::move(program), reg);
    });
    // Keeps what the switch showed at each notification. For true, false the list must be just
    // false: a passing true would be a flicker the person sees.
    std::vector<bool> shown;
    engine.addListener([&] { shown.push_back(engine.startup()); });
    std::vector<QCoro::Task<>> running;
    // A QCoro task starts running when it is called, so all the taps are under way before any is
    // waited for. The vector keeps the tasks until each is ready.
    for (const bool on : taps) running.push_back(engine.setStartWithWindows(on));
    ASSERT_TRUE(test::runUntil([&] {
      return std::all_of(running.begin(), running.end(), [](auto& t) { return t.isReady(); });
    }));
    EXPECT_EQ(engine.startup(), last);
    EXPECT_EQ(QFile::exists(value), last);
    EXPECT_EQ(test::readFile(stateDir() + QStringLiteral("/settings.json")),
              QByteArray(R"({"startup":)") + (last ? "true" : "false") +
                  R"(,"auto":false,"place":"US-New York"})");
    // The switch moves once, to where it comes to rest.
    EXPECT_EQ(shown, std::vector<bool>{last});
  }
}

}  // namespace
}  // namespace kivo
