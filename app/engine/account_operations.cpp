#include "engine/account_operations.h"

#include <QRegularExpression>
#include <algorithm>

#include "data/locations.h"
#include "engine/account_number.h"

namespace kivo {

using namespace Qt::StringLiterals;

QString unreadableAccountMessage(const QString& name) {
  return u"Your account file could not be read and is kept as "_s + name +
         u". Open Account to go on."_s;
}

namespace {

bool isTrue(const ApiAnswer& answer, QStringView member) {
  return answer.value(member) == QJsonValue(true);
}

// Numbers are typed or pasted in groups, or with a line break.
QString withoutWhiteSpace(QString text) {
  static const QRegularExpression whiteSpace(u"\\s+"_s);
  return text.remove(whiteSpace);
}

QString checkoutMessage(const QJsonValue& error) {
  const QString code = error.toString();
  if (code == u"already_pro") return QStringLiteral("This account already has Pro.");
  if (code == u"closed") return QStringLiteral("Payment is not open right now. Try again later.");
  if (code == u"wait") {
    return QStringLiteral("Too many tries from this network. Wait a little and try again.");
  }
  return QStringLiteral("The payment page could not be opened.");
}

}  // namespace

void AccountOperations::load() {
  AccountView account = _core.state.account();
  account.number = _core.files.readNumber();
  if (!account.number) {
    // Until the person has seen it, no number is made over the one the file may hold. A file
    // set aside at an earlier start is offered until the person has decided about it.
    account.unreadable = _core.files.setAsideUnreadableNumber();
    if (!account.unreadable) {
      account.unreadable = _core.files.setAsideBefore();
      if (account.unreadable == _core.state.choices().setAsideSeen) account.unreadable.reset();
    }
  }
  EngineState::Batch change(_core.state);
  if (account.unreadable) _core.state.say(unreadableAccountMessage(*account.unreadable));
  _core.state.setAccount(std::move(account));
}

bool AccountOperations::_openNumberOnDisk() {
  const std::optional<QString> onDisk = _core.files.readNumber();
  if (!onDisk || onDisk == _core.state.account().number) return false;
  {
    EngineState::Batch change(_core.state);
    AccountView account = _core.state.account();
    _decideSetAside(account);
    _core.state.setAccount({onDisk, /*fresh=*/false, Plan{}, std::nullopt});
  }
  refreshAccount();
  return true;
}

QCoro::Task<Engine::ErrorText> AccountOperations::makeNumber() {
  // A number that appeared in account.json meanwhile (a profile mounted late, a file copied
  // in) is the person's: opened, never written over.
  if (_openNumberOnDisk()) co_return std::nullopt;
  // The file set aside may hold the account the person pays for.
  if (const auto& unreadable = _core.state.account().unreadable) {
    co_return unreadableAccountMessage(*unreadable);
  }
  const EngineRun run = _core.attempts.run();
  const std::optional<ApiAnswer> answer = co_await _core.api->post(u"/api/v1/account"_s);
  if (run.stale()) co_return std::nullopt;
  // A number opened or made while this one was asked for is the one the person has now.
  if (_core.state.account().number || _openNumberOnDisk()) co_return std::nullopt;
  // Anything but 15 digits would be saved and sent back as the account: it is no answer.
  const QString number = answer ? answer->value(u"number").toString() : QString();
  if (isAccountNumber(number)) {
    _core.state.setAccount({number, /*fresh=*/true, Plan{}, std::nullopt});
    _core.saveNumber();
    co_return std::nullopt;
  }
  if (answer && answer->status == 429) {
    co_return u"Too many new numbers from this network. Try again in an hour."_s;
  }
  co_return unreachableMessage();
}

QCoro::Task<Engine::ErrorText> AccountOperations::useNumber(QString text) {
  const QString cleaned = withoutWhiteSpace(text);
  if (!isAccountNumber(cleaned)) co_return u"An account number has 15 digits."_s;

  const EngineRun run = _core.attempts.run();
  const ApiObject lookup{{u"number"_s, cleaned}};
  const std::optional<ApiAnswer> answer = co_await _core.api->post(u"/api/account"_s, lookup);
  if (run.stale()) co_return std::nullopt;
  if (!answer) co_return unreachableMessage();
  if (answer->status == 429) co_return u"Too many tries. Wait ten minutes and try again."_s;
  if (!isTrue(*answer, u"found")) co_return u"No account has this number."_s;

  // The running tunnel belongs to the old number's device registration.
  const bool wasOn = _core.state.connection().phase != Phase::off;
  if (wasOn) {
    co_await _core.engine.disconnect();
    if (run.stale()) co_return std::nullopt;
  }
  AccountView account = _core.state.account();
  account.number = cleaned;
  account.fresh = false;
  _decideSetAside(account);
  _core.state.setAccount(std::move(account));
  _core.saveNumber();
  co_await refreshAccount();
  if (run.stale()) co_return std::nullopt;
  if (wasOn) _core.engine.connect();
  co_return std::nullopt;
}

QCoro::Task<> AccountOperations::forgetNumber() {
  const EngineRun run = _core.attempts.run();
  if (_core.state.connection().phase != Phase::off) {
    co_await _core.engine.disconnect();
    if (run.stale()) co_return;
  }
  EngineState::Batch change(_core.state);
  AccountView account = _core.state.account();
  account.number.reset();
  account.plan = Plan{};
  _core.state.setAccount(std::move(account));
  Choices choices = _core.state.choices();
  choices.place = freePlace();
  _core.state.setChoices(std::move(choices));
  _core.saveNumber();
  _core.saveChoices();
}

QCoro::Task<> AccountOperations::refreshAccount() {
  const EngineRun run = _core.attempts.run();
  // Answers may land out of order: only the newest refresh's counts.
  const int refresh = ++_refreshes;
  const auto superseded = [&] { return run.stale() || refresh != _refreshes; };
  const std::optional<QString> number = _core.state.account().number;
  if (!number) {
    AccountView account = _core.state.account();
    account.plan = Plan{};
    EngineState::Batch change(_core.state);
    _core.state.setAccount(std::move(account));
    _core.state.notifySettled();
    co_return;
  }
  const ApiObject lookup{{u"number"_s, *number}};
  const std::optional<ApiAnswer> answer = co_await _core.api->post(u"/api/account"_s, lookup);
  // The number was forgotten or replaced while the service answered: not this account's.
  if (superseded() || _core.state.account().number != number) co_return;
  // The refresh has ended, whatever it learnt: the account screen stops waiting for it.
  if (!answer || !isTrue(*answer, u"found")) {
    _core.state.notifySettled();
    co_return;
  }
  Plan plan;
  plan.pro = answer->value(u"plan") == u"Pro"_s;
  const QJsonValue paidUntil = answer->value(u"paidUntil");
  plan.paidUntil = paidUntil.isString() ? std::optional(paidUntil.toString()) : std::nullopt;
  // A fraction is cut to an integer.
  plan.devices = static_cast<int>(std::clamp(answer->value(u"devices").toDouble(0), 0.0, 1e9));
  if (plan.pro) {
    const ApiObject status{{u"number"_s, *number}, {u"action"_s, u"status"_s}};
    const std::optional<ApiAnswer> billing = co_await _core.api->post(u"/api/v1/billing"_s, status);
    if (superseded() || _core.state.account().number != number) co_return;
    if (billing && isTrue(*billing, u"subscribed")) plan.renews = isTrue(*billing, u"renews");
  }
  EngineState::Batch change(_core.state);
  _core.state.notifySettled();
  AccountView account = _core.state.account();
  account.plan = plan;
  _core.state.setAccount(std::move(account));
  if (!plan.pro && !_core.state.choices().place.free) {
    Choices choices = _core.state.choices();
    choices.place = freePlace();
    _core.state.setChoices(std::move(choices));
    _core.saveChoices();
  }
}

QCoro::Task<CheckoutResult> AccountOperations::checkout(QString cycle) {
  const EngineRun run = _core.attempts.run();
  if (!_core.state.account().number) {
    const Engine::ErrorText made = co_await makeNumber();
    if (run.stale()) co_return CheckoutResult{};
    if (made) co_return CheckoutResult{{}, *made};
    if (!_core.state.account().number) co_return CheckoutResult{{}, unreachableMessage()};
  }
  const ApiObject order{{u"number"_s, *_core.state.account().number}, {u"cycle"_s, cycle}};
  const std::optional<ApiAnswer> answer = co_await _core.api->post(u"/api/v1/checkout"_s, order);
  if (run.stale()) co_return CheckoutResult{};
  if (!answer) co_return CheckoutResult{{}, unreachableMessage()};
  if (answer->value(u"url").isString()) {
    co_return CheckoutResult{answer->value(u"url").toString(), {}};
  }
  co_return CheckoutResult{{}, checkoutMessage(answer->value(u"error"))};
}

QCoro::Task<Engine::ErrorText> AccountOperations::setRenewal(bool on) {
  if (!_core.state.account().number) co_return u"There is no account on this PC."_s;
  const EngineRun run = _core.attempts.run();
  const ApiObject change{{u"number"_s, *_core.state.account().number},
                         {u"action"_s, on ? u"resume"_s : u"cancel"_s}};
  const std::optional<ApiAnswer> answer = co_await _core.api->post(u"/api/v1/billing"_s, change);
  if (run.stale()) co_return std::nullopt;
  if (!answer) co_return unreachableMessage();
  if (!isTrue(*answer, u"subscribed")) co_return u"This account has no subscription to change."_s;
  AccountView account = _core.state.account();
  account.plan.renews = isTrue(*answer, u"renews");
  _core.state.setAccount(std::move(account));
  co_return std::nullopt;
}

void AccountOperations::allowNewNumber() {
  AccountView account = _core.state.account();
  if (!account.unreadable) return;
  EngineState::Batch change(_core.state);
  _decideSetAside(account);
  _core.state.setAccount(std::move(account));
}

void AccountOperations::_decideSetAside(AccountView& account) {
  if (!account.unreadable) return;
  if (_core.state.connection().message == unreadableAccountMessage(*account.unreadable)) {
    _core.state.say(std::nullopt);
  }
  // The person's choice is kept: the same file is not offered at the next start.
  Choices choices = _core.state.choices();
  choices.setAsideSeen = account.unreadable;
  _core.state.setChoices(std::move(choices));
  _core.saveChoices();
  account.unreadable.reset();
}

}  // namespace kivo
