#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "os/run_program.h"

namespace kivo {

// Opens a web page in the user's default browser. Only "https://" addresses are opened;
// anything else is ignored. Never fails: a browser that cannot start is ignored too.
QCoro::Task<> openUrl(QString url);

// The program, and its arguments, that opens `url` on this platform.
ProgramCall browserCommand(const QString& url);

}  // namespace kivo
