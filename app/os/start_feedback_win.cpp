#include "os/start_feedback.h"

#include <windows.h>

namespace kivo {

void withoutFeedback(QProcess::CreateProcessArguments& arguments) {
  DWORD& flags = arguments.startupInfo->dwFlags;
  flags = (flags & ~static_cast<DWORD>(STARTF_FORCEONFEEDBACK)) | STARTF_FORCEOFFFEEDBACK;
}

void startWithoutFeedback(QProcess& process) {
  process.setCreateProcessArgumentsModifier(
      [](QProcess::CreateProcessArguments* arguments) { withoutFeedback(*arguments); });
}

}  // namespace kivo
