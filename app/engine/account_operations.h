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
  // The person decided about the file set aside (went on without it, or opened a number):
  // its notice has done its work.
  void _decideSetAside(AccountView& account);
  // Opens a number that account.json holds now and the engine does not; whether there was one.
  bool _openNumberOnDisk();

  EngineCore& _core;
  int _refreshes = 0;  // the newest refresh is the one whose answer counts
};

// What the window says of an account file that could not be read, kept as `name`.
QString unreadableAccountMessage(const QString& name);

}  // namespace kivo
