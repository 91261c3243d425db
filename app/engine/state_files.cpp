/*
 * Keeps the user's choices and account number as two JSON files in one folder. Reading reports no
 * errors: a missing file or a value of the wrong kind becomes a default or no value. Saving the
 * number first renames an account file that yields none, and only then replaces or deletes what is
 * left. Nothing is cached, so each call works from what is on disk.
 */
#include "engine/state_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "api/api_object.h"
#include "data/locations.h"
#include "engine/account_number.h"
#include "os/user_folders.h"

namespace kivo {

namespace {

const QString accountFileName = QStringLiteral("account.json");

// account-unreadable.json, account-unreadable-2.json, ...
QString setAsideName(int index) {
  if (index == 1) return QStringLiteral("account-unreadable.json");
  return QStringLiteral("account-unreadable-%1.json").arg(index);
}

// A file that is missing, cannot be opened, is not valid JSON or holds an array gives the same
// empty result, so callers cannot tell these cases apart.
std::optional<QJsonObject> readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject()) return std::nullopt;
  return document.object();
}

}  // namespace

StateFiles::StateFiles(QString dir) : _dir(std::move(dir)) {}

QString StateFiles::defaultDir() {
  return userDataRoot() + QStringLiteral("/Kivo");
}

QString StateFiles::_settingsFile() const {
  return _dir + QStringLiteral("/settings.json");
}

QString StateFiles::_accountFile() const {
  return _dir + QLatin1Char('/') + accountFileName;
}

std::optional<QString> StateFiles::readNumber() const {
  const std::optional<QJsonObject> account = readObject(_accountFile());
  if (!account) return std::nullopt;
  const QJsonValue number = account->value(QStringLiteral("number"));
  // Digits stored as a JSON number instead of a string are refused too, and the file then counts
  // as one that gives no number.
  if (!number.isString() || !isAccountNumber(number.toString())) {
    return std::nullopt;
  }
  return number.toString();
}

Choices StateFiles::readSettings() const {
  Choices settings{false, false, freePlace()};
  const std::optional<QJsonObject> stored = readObject(_settingsFile());
  if (!stored) return settings;
  // Only a JSON true switches this on: a missing key, 1 or the string "true" reads as off.
  settings.startup = stored->value(QStringLiteral("startup")) == QJsonValue(true);
  settings.connectOnOpen = stored->value(QStringLiteral("auto")) == QJsonValue(true);
  const QJsonValue place = stored->value(QStringLiteral("place"));
  if (place.isString()) settings.place = findPlace(place.toString()).value_or(freePlace());
  const QJsonValue setAside = stored->value(QStringLiteral("setAsideSeen"));
  if (setAside.isString()) settings.setAsideSeen = setAside.toString();
  return settings;
}

std::optional<QString> StateFiles::setAsideUnreadableNumber() const {
  const QFileInfo account(_accountFile());
  // exists() follows links, so a link whose target is gone looks absent; the second test still
  // catches it.
  if (!account.exists() && !account.isSymLink()) return std::nullopt;
  if (readNumber()) return std::nullopt;
  for (int index = 1; index < 1000; ++index) {
    const QString name = setAsideName(index);
    const QString path = _dir + QLatin1Char('/') + name;
    // A rename never replaces a file: a name taken by an earlier one fails and the next is tried.
    if (QFile::rename(account.filePath(), path)) return name;
    // The rename failed although nothing has this name, so a taken name was not the cause and the
    // search ends.
    if (!QFileInfo(path).exists()) break;
  }
  return accountFileName;
}

std::optional<QString> StateFiles::setAsideBefore() const {
  const QStringList names = QDir(_dir).entryList({QStringLiteral("account-unreadable*.json")},
                                                 QDir::Files | QDir::Hidden, QDir::Time);
  if (names.isEmpty()) return std::nullopt;
  return names.first();
}

void StateFiles::saveSettings(const Choices& settings) const {
  ApiObject stored{{QStringLiteral("startup"), settings.startup},
                   {QStringLiteral("auto"), settings.connectOnOpen},
                   {QStringLiteral("place"), settings.place.id()}};
  // Left out when unset, so reading it back gives unset again.
  if (settings.setAsideSeen) stored.set(QStringLiteral("setAsideSeen"), *settings.setAsideSeen);
  _write(_settingsFile(), stored.toJson());
}

void StateFiles::saveNumber(const std::optional<QString>& number) const {
  QDir().mkpath(_dir);
  // Only the unmoved name stops the save: no file, a readable number or a move to
  // account-unreadable.json compares unequal and the save goes on.
  if (setAsideUnreadableNumber() == accountFileName) return;
  if (!number) {
    QFile::remove(_accountFile());
    return;
  }
  _write(_accountFile(), ApiObject{{QStringLiteral("number"), *number}}.toJson());
}

void StateFiles::_write(const QString& path, const QByteArray& bytes) const {
  QDir().mkpath(_dir);
  // Written beside the old file and renamed over it: a crash or a full disk never leaves a
  // torn file, which for account.json would lose the user's only key.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  // The number is the account's only credential: readable by its owner alone.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(bytes);
  // After a failed write commit() discards the new file and the old one stays.
  file.commit();
}

}  // namespace kivo
