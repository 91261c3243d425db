#include "os/user_folders.h"

#include <QDir>

#include <shlobj.h>

namespace kivo {

QString userDataRoot() {
  const QString appData = qEnvironmentVariable("APPDATA");
  if (!appData.isEmpty()) return appData;
  // Never the current folder: where the program was started from is no place of the user's.
  PWSTR roaming = nullptr;
  QString folder;
  if (SUCCEEDED(
          SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming))) {
    folder = QDir::fromNativeSeparators(QString::fromWCharArray(roaming));
  }
  CoTaskMemFree(roaming);
  return folder.isEmpty() ? QDir::homePath() + QStringLiteral("/AppData/Roaming") : folder;
}

}  // namespace kivo
