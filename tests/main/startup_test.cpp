#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWidget>

#include "engine/engine.h"
#include "main/app_module.h"
#include "screens/home/message_line.h"
#include "support/event_loop.h"
#include "support/fake_program.h"
#include "support/first_show_watch.h"
#include "support/free_port.h"
#include "support/scoped_env.h"
#include "support/test_files.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// Each test owns its own single-instance port, so tests run side by side.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    port = test::freePort();
    qputenv("KIVO_INSTANCE_PORT", QByteArray::number(port));
    ASSERT_TRUE(exeDir.isValid());
    window.setFixedSize(416, 676);  // as the host makes it
  }

  // Runs the module's start-up as the host would, in this process.
  void startModule(const QStringList& arguments) {
    module = std::make_unique<AppModule>(window, exeDir.path());
    ASSERT_EQ(module->main(arguments), std::nullopt);
    ASSERT_TRUE(test::runUntil([&] { return module->started(); }));
  }

  // Starts the real client program and waits for it to end.
  int runClientProgram(const QString& platform = QStringLiteral("offscreen")) {
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("KIVO_INSTANCE_PORT"), QString::number(port));
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(KIVO_DIST_DIR "/kivo"), {});
    EXPECT_TRUE(client.waitForStarted(5000));
    // Waited for on the event loop: the first instance lives in this process.
    const bool ended = test::runUntil([&] { return client.state() == QProcess::NotRunning; }, 15s);
    if (!ended) {
      client.kill();
      client.waitForFinished();
      ADD_FAILURE() << "the later start did not end";
      return -1;
    }
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    return client.exitCode();
  }

  QString stateFolder() const { return appData.path() + QStringLiteral("/Kivo"); }

  // A daemon beside the program that reports the tunnel `state` and logs its commands to the
  // file whose path it gives.
  QString daemonReporting(const QString& state) const {
    const QString calls = exeDir.path() + QStringLiteral("/calls");
    test::writeScript(exeDir.path(), QStringLiteral("kivod"),
                      QStringLiteral("echo \"$2\" >> '%1'\n"
                                     "[ \"$2\" = status ] && echo '{\"tunnel\":\"%2\"}'\n"
                                     "exit 0")
                          .arg(calls, state));
    return calls;
  }

  quint16 port = 0;
  QTemporaryDir exeDir;
  // The real engine's files and service stay away from the machine's own.
  QTemporaryDir appData;
  test::ScopedEnv appDataEnv{"APPDATA", appData.path()};
  test::ScopedEnv service{"KIVO_SERVICE_HOST",
                          QStringLiteral("127.0.0.1:%1").arg(test::freePort())};
  QWidget window;
  std::unique_ptr<AppModule> module;
};

TEST_F(Startup, WithoutTheDaemonBesideItTheDesignPreviewRuns) {
  startModule({});
  ASSERT_NE(module->engine(), nullptr);
  EXPECT_TRUE(module->engine()->preview());
  EXPECT_TRUE(window.isVisible());
}

TEST_F(Startup, WithTheDaemonBesideItTheRealEngineRuns) {
  QFile daemon(daemonPathIn(exeDir.path()));
  ASSERT_TRUE(daemon.open(QIODevice::WriteOnly));
  daemon.close();
  startModule({});
  EXPECT_FALSE(module->engine()->preview());
}

// Here there is no tray to start hidden in (a hidden start with a tray runs on a desktop of
// its own in host_program_test).
TEST_F(Startup, HiddenStartWithoutATrayShowsTheWindow) {
  startModule({QStringLiteral("--hidden")});
  EXPECT_TRUE(window.isVisible());
}

// The window is shown with its content built: its first frame is whole.
TEST_F(Startup, TheWindowShowsWithItsContentBuilt) {
  test::FirstShowWatch watch(window);
  startModule({});
  EXPECT_TRUE(watch.shown);
  EXPECT_TRUE(watch.contentThen);
}

TEST_F(Startup, OnlyTheExactSwitchHides) {
  startModule({QStringLiteral("--Hidden"), QStringLiteral("-hidden")});
  EXPECT_TRUE(window.isVisible());
}

TEST_F(Startup, LaterStartBringsTheHiddenWindowToTheFrontAndEnds) {
  startModule({});
  window.hide();  // to the tray

  EXPECT_EQ(runClientProgram(), 0);
  EXPECT_TRUE(test::runUntil([&] { return window.isVisible(); }));
}

TEST_F(Startup, PortHeldByAnotherProgramMakesAStartALaterOne) {
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress(QHostAddress::LocalHost), port));
  QByteArray received;
  QObject::connect(&other, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = other.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead,
                     [&, socket] { received += socket->readAll(); });
  });

  // The port is tried before the UI library is set up: a later start ends even where no
  // display can be had.
  EXPECT_EQ(runClientProgram(QStringLiteral("xcb")), 0);
  EXPECT_TRUE(test::runUntil([&] { return received == "show"; }));

  // In this process too: no engine, no window.
  AppModule later(window, exeDir.path());
  EXPECT_EQ(later.main({}), 0);
  EXPECT_EQ(later.engine(), nullptr);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(Startup, ConnectOnOpenDoesNothingWhenATunnelAlreadyRuns) {
  ASSERT_TRUE(test::writeFile(stateFolder() + QStringLiteral("/settings.json"),
                              R"({"startup":false,"auto":true,"place":"US-New York"})"));
  const QString calls = daemonReporting(QStringLiteral("on"));

  startModule({});
  EXPECT_TRUE(module->engine()->connectOnOpen());
  // The running tunnel is being proven, not replaced.
  EXPECT_EQ(module->engine()->phase(), Phase::checking);
  test::runFor(500ms);
  QFile log(calls);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QList<QByteArray> commands = log.readAll().split('\n');
  EXPECT_EQ(commands.value(0), "status");  // asked by load()
  EXPECT_FALSE(commands.contains("connect"));
  EXPECT_EQ(module->engine()->phase(), Phase::checking);
}

TEST_F(Startup, AHungDaemonHoldsTheWindowBackOnlyBriefly) {
  const QString hold = exeDir.path() + QStringLiteral("/hold");
  QFile(hold).open(QIODevice::WriteOnly);
  // Answers nothing for as long as the test holds it.
  test::writeScript(exeDir.path(), QStringLiteral("kivod"),
                    QStringLiteral("while [ -f '%1' ]; do sleep 0.1; done").arg(hold));
  QElapsedTimer clock;
  clock.start();
  module = std::make_unique<AppModule>(window, exeDir.path());
  ASSERT_EQ(module->main({}), std::nullopt);
  EXPECT_TRUE(test::runUntil([&] { return window.isVisible(); }, 30s));
  EXPECT_LT(clock.elapsed(), 8000);  // a request of a connection may take 50 s
  EXPECT_EQ(module->engine()->phase(), Phase::off);
  QFile::remove(hold);
}

// At sign-in nobody looks at the window: an account file that cannot be read must neither be
// replaced nor let connect-on-open make a new number.
TEST_F(Startup, ConnectOnOpenMakesNoNumberOverAnUnreadableAccountFile) {
  const QString folder = stateFolder();
  ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/settings.json"),
                              R"({"startup":true,"auto":true,"place":"US-New York"})"));
  ASSERT_TRUE(
      test::writeFile(folder + QStringLiteral("/account.json"), R"({"number":"518204736195042",)"));
  const QString calls = daemonReporting(QStringLiteral("off"));

  startModule({});
  const Engine& engine = *module->engine();
  ASSERT_TRUE(test::runUntil([&] { return engine.message() && engine.phase() == Phase::off; }));
  test::runFor(300ms);
  EXPECT_FALSE(engine.number().has_value());
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/account.json")));
  EXPECT_EQ(test::readFile(folder + QStringLiteral("/account-unreadable.json")),
            R"({"number":"518204736195042",)");
  EXPECT_FALSE(test::readFile(calls).contains("pubkey"));
  // Home says so under its button.
  const auto* line = window.findChild<MessageLine*>();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), *engine.message());
  EXPECT_TRUE(line->text().contains(QStringLiteral("account-unreadable.json")));
  // Whole, not cut short.
  const auto letters = [](QString text) { return text.remove(QLatin1Char(' ')).toStdString(); };
  EXPECT_EQ(letters(line->lines().join(QString())), letters(line->text()));
}

}  // namespace
}  // namespace kivo
