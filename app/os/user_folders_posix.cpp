#include "os/user_folders.h"

#include <QStandardPaths>

namespace kivo {

QString userDataRoot() {
  const QString appData = qEnvironmentVariable("APPDATA");
  if (!appData.isEmpty()) return appData;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

}  // namespace kivo
