#include "kit/open_url.h"
#include "os/system_program.h"

namespace kivo {

ProgramCall browserCommand(const QString& url) {
  return {systemProgram(QStringLiteral("rundll32.exe")),
          {QStringLiteral("url.dll,FileProtocolHandler"), url}};
}

}  // namespace kivo
