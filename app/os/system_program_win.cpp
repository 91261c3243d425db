#include "os/system_program.h"

#include <windows.h>

namespace kivo {

QString systemProgram(const QString& relativePath) {
  wchar_t folder[MAX_PATH]{};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return QString::fromWCharArray(folder, static_cast<int>(length)) + QLatin1Char('\\') +
         relativePath;
}

}  // namespace kivo
