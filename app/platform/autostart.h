#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace kivo {

// Opens `program` with "--hidden" when the user signs in (`on`), or stops doing so.
// True when the change could be carried out.
QCoro::Task<bool> setAutostart(bool on, QString program);

// The command line the system runs: the quoted program path and "--hidden".
QString autostartCommand(const QString& program);

// Arguments of Windows' `reg` that add or delete the Run value.
QStringList autostartRegArguments(bool on, const QString& program);

// The XDG autostart entry's text.
QString autostartDesktopEntry(const QString& program);

}  // namespace kivo
