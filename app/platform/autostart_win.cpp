#include "platform/autostart.h"

namespace kivo {

QCoro::Task<bool> setAutostart(bool on, QString program) {
  co_return co_await setAutostartWithReg(on, std::move(program), QStringLiteral("reg"));
}

}  // namespace kivo
