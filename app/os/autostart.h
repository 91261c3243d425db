#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

namespace kivo {

// Opens `program` with "--hidden" when the user signs in (`on`), or stops doing so.
// True when the change could be carried out.
QCoro::Task<bool> setAutostart(bool on, QString program);

// The command line Windows runs: the quoted program path with Windows' separators, and
// "--hidden".
QString autostartCommand(const QString& program);

// Arguments of Windows' `reg` that add or delete the Run value.
QStringList autostartRegArguments(bool on, const QString& program);

// Adds or deletes the Run value with `regProgram` (Windows' `reg`). True only when it
// reported success: a value that was not written must not show as on.
QCoro::Task<bool> setAutostartWithReg(bool on, QString program, QString regProgram);

// The XDG autostart entry's text.
QString autostartDesktopEntry(const QString& program);

}  // namespace kivo
