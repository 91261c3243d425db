#include "platform/user_folders.h"

namespace kivo {

QString userDataRoot() {
  const QString appData = qEnvironmentVariable("APPDATA");
  return appData.isEmpty() ? QStringLiteral(".") : appData;
}

}  // namespace kivo
