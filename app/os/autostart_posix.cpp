/*
 * Switches autostart by writing or deleting a desktop entry in the user's configuration folder.
 */
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include "os/autostart.h"

namespace kivo {

QCoro::Task<bool> setAutostart(bool on, QString program) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/autostart");
  const QString path = folder + QStringLiteral("/kivo.desktop");
  // An entry that does not exist already counts as off.
  if (!on) co_return !QFile::exists(path) || QFile::remove(path);

  if (!QDir().mkpath(folder)) co_return false;
  QSaveFile entry(path);
  if (!entry.open(QIODevice::WriteOnly)) co_return false;
  entry.write(autostartDesktopEntry(program).toUtf8());
  // QSaveFile replaces the old entry only here; after a failed write this gives false and the old
  // one stays.
  co_return entry.commit();
}

}  // namespace kivo
