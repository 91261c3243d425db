#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/scoped_env.h"

namespace kivo::test {

// The real daemon's program path, beside the tunnel library's test double.
QString kivodPath();

// Runs the real daemon with `arguments` and gives what it printed, trimmed.
QString runKivod(const QStringList& arguments);

// The daemon's folders, service records, control socket and the folder a development install
// copies the daemon side into in a temporary folder, and a control channel's group of its own;
// whatever was installed there is uninstalled at the end, and the group removed.
class DaemonFolders {
 public:
  DaemonFolders();
  ~DaemonFolders();
  DaemonFolders(const DaemonFolders&) = delete;
  DaemonFolders& operator=(const DaemonFolders&) = delete;

  QString configuration() const {
    return _root.filePath(QStringLiteral("ProgramData/Kivo/kivo.conf"));
  }

 private:
  QTemporaryDir _root;
  QTemporaryDir _bin;
  ScopedEnv _programData;
  ScopedEnv _services;
  ScopedEnv _socket;
  ScopedEnv _programs;
  ScopedEnv _group;
  ScopedEnv _pkexec;
};

}  // namespace kivo::test
