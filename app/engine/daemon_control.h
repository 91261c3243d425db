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
