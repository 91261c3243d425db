#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "engine/engine_world.h"
#include "support/event_loop.h"
#include "support/fake_program.h"
#include "support/scoped_env.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const QString kivod = QStringLiteral(KIVO_DIST_DIR "/kivod");

QString run(const QStringList& arguments) {
  QProcess client;
  client.start(kivod, arguments);
  client.closeWriteChannel();
  client.waitForFinished(10000);
  return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

QString ctl(const QString& command) { return run({u"ctl"_s, command}); }

// The daemon's folders, service records and control socket in a temporary folder; whatever
// the test leaves installed is uninstalled at the end.
class DaemonFolders {
 public:
  QString records() const { return _root.filePath(u"records"_s); }
  QString configuration() const { return _root.filePath(u"ProgramData/Kivo/kivo.conf"_s); }
  ~DaemonFolders() { run({u"uninstall"_s}); }

 private:
  QTemporaryDir _root;
  test::ScopedEnv _programData{"ProgramData", _root.filePath(u"ProgramData"_s)};
  test::ScopedEnv _services{"KIVO_SERVICE_STATE_DIR", _root.filePath(u"services"_s)};
  test::ScopedEnv _records{"KIVO_TUNNEL_RECORD_DIR", records()};
  test::ScopedEnv _socket{"KIVO_RUNTIME_DIR", _root.filePath(u"run"_s)};
};

// The whole road on this machine: the real daemon installed on demand through the elevation
// program, its service, the tunnel host and the tunnel library's stand-in, and the local
// service over TLS.
TEST(RealDaemon, ConnectsAndDisconnectsEndToEnd) {
  DaemonFolders folders;
  // Already root here: the elevation program only has to run what it is given.
  QTemporaryDir bin;
  test::writeScript(bin.path(), u"pkexec"_s, u"exec \"$@\""_s);
  test::ScopedEnv path("PATH", bin.path() + u":"_s + qEnvironmentVariable("PATH"));

  test::EngineWorld world({}, kivod);
  RealEngine& engine = world.engine();
  world.exitWhenChecking();
  QCoro::Task<> connecting = engine.connect();
  ASSERT_TRUE(test::runUntil([&] { return connecting.isReady(); }, 60s));
  EXPECT_EQ(engine.phase(), Phase::on) << engine.message().value_or(QString()).toStdString();
  EXPECT_EQ(engine.checks(), 3);
  EXPECT_EQ(ctl(u"status"_s), uR"({"tunnel":"on"})"_s);

  // The daemon wrote the tunnel configuration for the free server.
  QFile config(folders.configuration());
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  EXPECT_TRUE(config.readAll().contains("Endpoint = 203.0.113.10:51820\r\n"));
  config.close();

  QCoro::waitFor(engine.disconnect());
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_EQ(engine.checks(), 0);
  EXPECT_EQ(ctl(u"status"_s), uR"({"tunnel":"off"})"_s);
  EXPECT_FALSE(QFile::exists(folders.configuration()));
}

}  // namespace
}  // namespace kivo
