#include "support/engine/daemon_folders.h"

#include <QCoreApplication>
#include <QProcess>

#include "support/fake_program.h"

namespace kivo::test {

QString kivodPath() {
  return QStringLiteral(KIVO_DOUBLE_DIR "/kivod");
}

QString runKivod(const QStringList& arguments) {
  QProcess daemon;
  daemon.start(kivodPath(), arguments);
  daemon.closeWriteChannel();
  daemon.waitForFinished(10000);
  return QString::fromUtf8(daemon.readAllStandardOutput()).trimmed();
}

DaemonFolders::DaemonFolders()
    : _programData("ProgramData", _root.filePath(QStringLiteral("ProgramData"))),
      _services("KIVO_SERVICE_STATE_DIR", _root.filePath(QStringLiteral("services"))),
      _socket("KIVO_RUNTIME_DIR", _root.filePath(QStringLiteral("run"))),
      _programs("KIVO_PROGRAMS_DIR", _root.filePath(QStringLiteral("programs"))),
      _group("KIVO_CHANNEL_GROUP",
             QStringLiteral("kivo-q%1").arg(QCoreApplication::applicationPid())),
      // Already root here: the elevation program only has to run what it is given.
      _pkexec("KIVO_PKEXEC", _bin.filePath(QStringLiteral("pkexec"))) {
  writeScript(_bin.path(), QStringLiteral("pkexec"), QStringLiteral("exec \"$@\""));
}

DaemonFolders::~DaemonFolders() {
  runKivod({QStringLiteral("uninstall")});
  // The install made the group; the machine keeps none of the tests'.
  QProcess::execute(QStringLiteral("/usr/sbin/groupdel"),
                    {qEnvironmentVariable("KIVO_CHANNEL_GROUP")});
}

}  // namespace kivo::test
