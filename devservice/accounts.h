#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

namespace kivo::dev {

struct Account {
  bool pro = false;
  QDate paidUntil;  // null without Pro
  bool subscribed = false;
  bool renews = false;
  QStringList devices;  // public keys, in the order registered
};

// Every account the service knows, kept in memory and, when a file is given, in that file.
class Accounts {
 public:
  explicit Accounts(QString file = {}) : _file(std::move(file)) {}

  // Reads the file if there is one; false when it is there but unusable, so that it is never
  // overwritten by an empty list.
  bool load(QString* error);

  // A new account under a random 15-digit number.
  QString create();
  Account* find(const QString& number);
  // Call after changing an account, so the file keeps up.
  void changed();

 private:
  QString _file;
  QHash<QString, Account> _accounts;
};

}  // namespace kivo::dev
