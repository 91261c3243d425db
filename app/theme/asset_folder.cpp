/*
 * Joins asset keys to one process-wide root. An empty root stands for the default, so passing an
 * empty string to setRoot brings back `data` beside the program.
 */
#include "theme/asset_folder.h"

#include <QCoreApplication>

namespace kivo {

namespace {
QString& chosenRoot() {
  static QString folder;
  return folder;
}
}  // namespace

QString AssetFolder::root() {
  if (!chosenRoot().isEmpty()) return chosenRoot();
  return QCoreApplication::applicationDirPath() + QStringLiteral("/data");
}

void AssetFolder::setRoot(const QString& folder) {
  chosenRoot() = folder;
}

QString AssetFolder::path(const QString& key) {
  return root() + QLatin1Char('/') + key;
}

}  // namespace kivo
