#include "platform/autostart.h"
#include "platform/run_program.h"

namespace kivo {

QCoro::Task<bool> setAutostart(bool on, QString program) {
  co_return co_await runProgram({QStringLiteral("reg"), autostartRegArguments(on, program)});
}

}  // namespace kivo
