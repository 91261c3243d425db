#include "platform/autostart.h"

namespace kivo {

QCoro::Task<bool> setAutostart(bool on, QString program) {
  const QString reg = QStringLiteral("reg");
  const bool done = co_await setAutostartWithReg(on, program, reg);
  co_return done;
}

}  // namespace kivo
