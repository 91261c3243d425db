/*
 * Holds accounts in a hash keyed by number and mirrors the whole hash to a JSON file when a path
 * is set. A new account is written at once, but edits made through the pointer from find reach the
 * file only with changed. Call load first: a write replaces the file with what memory holds.
 */
#include "accounts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

namespace kivo::dev {

// Draws again while the number is taken; the upper bound is exclusive, so the largest is
// 999999999999999.
QString Accounts::create() {
  QString number;
  do {
    // A leading digit other than 0 keeps every number exactly 15 digits long.
    number =
        QString::number(QRandomGenerator::system()->bounded(100000000000000LL, 1000000000000000LL));
  } while (_accounts.contains(number));
  _accounts.insert(number, Account{});
  changed();
  return number;
}

Account* Accounts::find(const QString& number) {
  // The pointer leads into the hash, and an insert may move its entries, so don't keep it across
  // create.
  const auto found = _accounts.find(number);
  return found == _accounts.end() ? nullptr : &*found;
}

void Accounts::changed() {
  if (_file.isEmpty()) return;
  QJsonObject all;
  for (auto it = _accounts.cbegin(); it != _accounts.cend(); ++it) {
    const Account& account = it.value();
    all.insert(it.key(),
               QJsonObject{
                   {QStringLiteral("pro"), account.pro},
                   {QStringLiteral("paidUntil"), account.paidUntil.toString(Qt::ISODate)},
                   {QStringLiteral("subscribed"), account.subscribed},
                   {QStringLiteral("renews"), account.renews},
                   {QStringLiteral("devices"), QJsonArray::fromStringList(account.devices)},
               });
  }
  // QSaveFile writes to a temporary file and puts it in place on commit, so a write that breaks
  // off leaves the old file whole.
  QSaveFile file(_file);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QJsonDocument(QJsonObject{{QStringLiteral("accounts"), all}}).toJson());
  file.commit();
}

bool Accounts::load(QString* error) {
  QFile file(_file);
  // No path or no file is a normal first start with no accounts.
  if (_file.isEmpty() || !file.exists()) return true;
  const QJsonDocument document =
      file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
  if (!document.isObject()) {
    *error = _file + QStringLiteral(" is not a JSON object");
    return false;
  }
  // Missing or mistyped values fall back to false or empty. A null paidUntil is stored as an empty
  // string and reads back as an invalid date.
  const QJsonObject all = document[QStringLiteral("accounts")].toObject();
  for (auto it = all.begin(); it != all.end(); ++it) {
    const QJsonObject stored = it.value().toObject();
    Account account;
    account.pro = stored[QStringLiteral("pro")].toBool();
    account.paidUntil =
        QDate::fromString(stored[QStringLiteral("paidUntil")].toString(), Qt::ISODate);
    account.subscribed = stored[QStringLiteral("subscribed")].toBool();
    account.renews = stored[QStringLiteral("renews")].toBool();
    for (const QJsonValue& key : stored[QStringLiteral("devices")].toArray()) {
      account.devices.append(key.toString());
    }
    _accounts.insert(it.key(), account);
  }
  return true;
}

}  // namespace kivo::dev
