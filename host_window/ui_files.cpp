/*
 * Checks the data folder in a fixed order, the folder itself, then its fonts, then the tray icons,
 * and returns the first problem found as text.
 */
#include "ui_files.h"

#include <QDir>
#include <QFileInfo>

#include "shell/ico_icon.h"

namespace kivo {

QString uiFilesProblem(const QString& dataDir) {
  const QDir data(dataDir);
  if (!QFileInfo(dataDir).isDir())
    return QStringLiteral("the data folder %1 is missing").arg(dataDir);

  const QDir fonts(data.filePath(QStringLiteral("assets/fonts")));
  // One file ending in .ttf is enough; it is not opened here, unlike the icons below.
  if (fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files).isEmpty())
    return QStringLiteral("the data folder %1 holds no fonts").arg(dataDir);

  for (const char* state : {"off", "busy", "on"}) {
    const QString icon =
        data.filePath(QStringLiteral("assets/brand/tray_%1.ico").arg(QLatin1String(state)));
    if (!isIcoFile(icon)) return QStringLiteral("the tray icon %1 cannot be read").arg(icon);
  }
  return {};
}

}  // namespace kivo
