/*
 * Switches autostart through reg.exe and passes on whether that succeeded.
 */
#include "os/autostart.h"
#include "os/system_program.h"

namespace kivo {

QCoro::Task<bool> setAutostart(bool on, QString program) {
  const QString reg = systemProgram(QStringLiteral("reg.exe"));
  const bool done = co_await setAutostartWithReg(on, program, reg);
  co_return done;
}

}  // namespace kivo
