#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "engine/engine.h"
#include "engine/engine_core.h"

namespace kivo {

// The account number and the plan: made, opened, forgotten, refreshed and paid for.
class AccountOperations {
 public:
  explicit AccountOperations(EngineCore& core) : _core(core) {}

  // The number in account.json, or the notice of a file that had to be set aside.
  void load();

  QCoro::Task<Engine::ErrorText> makeNumber();
  QCoro::Task<Engine::ErrorText> useNumber(QString text);
  QCoro::Task<> forgetNumber();
  QCoro::Task<> refreshAccount();
  QCoro::Task<CheckoutResult> checkout(QString cycle);
  QCoro::Task<Engine::ErrorText> setRenewal(bool on);
  void allowNewNumber();

 private:
  // A number is held again: the notice of the file set aside has done its work.
  void _dropUnreadableNotice(AccountView& account);

  EngineCore& _core;
  int _refreshes = 0;  // the newest refresh is the one whose answer counts
};

// What the window says of an account file that could not be read, kept as `name`.
QString unreadableAccountMessage(const QString& name);

}  // namespace kivo
