#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace kivo {

// Runs the daemon's control client once (`<daemon> ctl <command>`), writes `input` to it,
// and gives the last line it printed as a JSON object. Any failure gives {"error":"ctl"}.
// A client that outlives `timeout` is left running.
QCoro::Task<QJsonObject> runDaemonControl(QString daemonPath, QString command,
                                          std::optional<QByteArray> input,
                                          std::chrono::milliseconds timeout);

}  // namespace kivo

namespace kivo {

// The engine's way to the daemon: `kivod ctl` runs, or replies a test recorded.
class DaemonLink {
 public:
  virtual ~DaemonLink() = default;
  // One request; any failure gives {"error":"ctl"}.
  virtual QCoro::Task<QJsonObject> ctl(QString command, std::optional<QByteArray> input,
                                       std::chrono::milliseconds timeout) = 0;
};

// Runs the daemon's control client at `path` once per request.
class ProgramDaemonLink : public DaemonLink {
 public:
  explicit ProgramDaemonLink(QString path) : _path(std::move(path)) {}
  QCoro::Task<QJsonObject> ctl(QString command, std::optional<QByteArray> input,
                               std::chrono::milliseconds timeout) override {
    return runDaemonControl(_path, std::move(command), std::move(input), timeout);
  }

 private:
  const QString _path;
};

}  // namespace kivo
