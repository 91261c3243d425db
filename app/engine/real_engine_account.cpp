/*
 * Handles the account side of the engine: it makes, adopts, refreshes and forgets the account
 * number, opens the payment page and switches renewal. An operation takes an EngineRun, waits for
 * the service through apiCall() and, once an answer is back, checks that the run is not stale
 * before it touches the shared fields. An empty ErrorText therefore means either success or an
 * abandoned run. checkout() relies on makeNumber() when there is no number yet, and useNumber()
 * ends in refreshAccount(), so that plan and place fit the new number before the tunnel returns.
 */
#include <QRegularExpression>
#include <algorithm>

#include "api/service_api.h"
#include "data/locations.h"
#include "engine/account_number.h"
#include "engine/engine_run.h"
#include "engine/real_engine.h"

namespace kivo {

using namespace Qt::StringLiterals;

namespace {

// Only a JSON true counts: the text "true" or the number 1 reads as false.
bool isTrue(const ApiObject& answer, QStringView member) {
  return answer.value(member) == QJsonValue(true);
}

// Numbers are typed or pasted in groups, or with a line break.
QString withoutWhiteSpace(QString text) {
  // Static, so the pattern is compiled once. "123 456 789 012 345" becomes "123456789012345",
  // which then has the 15 digits the number check wants.
  static const QRegularExpression whiteSpace(u"\\s+"_s);
  return text.remove(whiteSpace);
}

int status(const ApiObject& answer) {
  return answer.value(u"_status").toInt();
}

// An error that is no text, or a code not listed here, ends in the general message.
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

QCoro::Task<Engine::ErrorText> RealEngine::makeNumber() {
  // The file set aside may hold the account the person pays for.
  if (_unreadableAccount) co_return unreadableAccountMessage(*_unreadableAccount);
  const EngineRun run = beginRun();
  const std::optional<ApiObject> answer = co_await apiCall(u"POST"_s, u"/api/v1/account"_s);
  if (run.stale()) co_return std::nullopt;
  // A number opened or made while this one was asked for is the one the person has now.
  if (_number) co_return std::nullopt;
  // Anything but 15 digits would be saved and sent back as the account: it is no answer.
  const QString number = answer ? answer->value(u"number").toString() : QString();
  if (isAccountNumber(number)) {
    _number = number;
    _fresh = true;
    _resetPlan();
    _saveNumber();
    notify();
    co_return std::nullopt;
  }
  // Only a 429 gets its own text; no answer, another status or a malformed number all count as
  // unreachable.
  if (answer && status(*answer) == 429) {
    co_return QStringLiteral("Too many new numbers from this network. Try again in an hour.");
  }
  co_return unreachableMessage();
}

// The old number stays in use until the service has confirmed the new one, so a typing error or a
// failed lookup changes nothing.
QCoro::Task<Engine::ErrorText> RealEngine::useNumber(QString text) {
  const QString cleaned = withoutWhiteSpace(text);
  if (!isAccountNumber(cleaned)) {
    co_return QStringLiteral("An account number has 15 digits.");
  }

  const EngineRun run = beginRun();
  const ApiObject lookup{{u"number"_s, cleaned}};
  const std::optional<ApiObject> answer = co_await apiCall(u"POST"_s, u"/api/account"_s, lookup);
  if (run.stale()) co_return std::nullopt;
  if (!answer) co_return unreachableMessage();
  // Tested before "found": a throttled lookup would otherwise be reported as an unknown number.
  if (status(*answer) == 429) {
    co_return QStringLiteral("Too many tries. Wait ten minutes and try again.");
  }
  if (!isTrue(*answer, u"found")) co_return QStringLiteral("No account has this number.");

  // The running tunnel belongs to the old number's device registration.
  const bool wasOn = _phase != Phase::off;
  if (wasOn) {
    co_await disconnect();
    if (run.stale()) co_return std::nullopt;
  }
  _number = cleaned;
  _fresh = false;
  _dropUnreadableNotice();
  _saveNumber();
  co_await refreshAccount();
  if (run.stale()) co_return std::nullopt;
  // Reconnecting waits for the refresh because that may have moved a Pro place to the free one.
  // wasOn was read early, since disconnect() leaves the phase at off.
  if (wasOn) connect();
  co_return std::nullopt;
}

// The tunnel goes down before the number is cleared; if the run turns stale meanwhile, number,
// plan and place stay as they were.
QCoro::Task<> RealEngine::forgetNumber() {
  const EngineRun run = beginRun();
  if (_phase != Phase::off) {
    co_await disconnect();
    if (run.stale()) co_return;
  }
  _number.reset();
  _resetPlan();
  _place = freePlace();
  _saveNumber();
  _saveSettings();
  notify();
}

QCoro::Task<> RealEngine::refreshAccount() {
  const EngineRun run = beginRun();
  // Answers may land out of order: only the newest refresh's counts.
  const int refresh = ++_refreshes;
  // Example: refresh 4 is waiting when refresh 5 starts; _refreshes is then 5, so 4 drops its
  // answer.
  const auto superseded = [&] { return run.stale() || refresh != _refreshes; };
  if (!_number) {
    _resetPlan();
  } else {
    // A copy, because _number can change during the waits below and is compared with it
    // afterwards.
    const QString number = *_number;
    const ApiObject lookup{{u"number"_s, number}};
    const std::optional<ApiObject> answer = co_await apiCall(u"POST"_s, u"/api/account"_s, lookup);
    // The number was forgotten or replaced while the service answered: not this account's.
    if (superseded() || _number != number) co_return;
    // Without an answer, or with one that does not say "found", the last known plan stays; a brief
    // outage does not take Pro away.
    if (answer && isTrue(*answer, u"found")) {
      _pro = answer->value(u"plan") == QStringLiteral("Pro");
      const QJsonValue paidUntil = answer->value(u"paidUntil");
      _paidUntil = paidUntil.isString() ? std::optional(paidUntil.toString()) : std::nullopt;
      // A fraction is cut to an integer.
      _devices = static_cast<int>(std::clamp(answer->value(u"devices").toDouble(0), 0.0, 1e9));
      // Empty means that no subscription is known, which differs from false, a subscription that
      // will not renew.
      _renews.reset();
      if (_pro) {
        const ApiObject status{{u"number"_s, number}, {u"action"_s, u"status"_s}};
        const std::optional<ApiObject> billing =
            co_await apiCall(u"POST"_s, u"/api/v1/billing"_s, status);
        if (superseded() || _number != number) co_return;
        if (billing && isTrue(*billing, u"subscribed")) _renews = isTrue(*billing, u"renews");
      }
      // A Pro place cannot be kept without Pro, so the choice falls back to the free one and is
      // saved.
      if (!_pro && !_place.free) {
        _place = freePlace();
        _saveSettings();
      }
    }
  }
  notify();
}

// The result holds either the payment page's address or a message; both are empty when the run
// went stale.
QCoro::Task<CheckoutResult> RealEngine::checkout(QString cycle) {
  const EngineRun run = beginRun();
  if (!_number) {
    const ErrorText made = co_await makeNumber();
    if (run.stale()) co_return CheckoutResult{};
    if (made) co_return CheckoutResult{{}, *made};
    // makeNumber() also returns no error when its own run was abandoned, so the number itself has
    // to be checked before it is read.
    if (!_number) co_return CheckoutResult{{}, unreachableMessage()};
  }
  const ApiObject order{{u"number"_s, *_number}, {u"cycle"_s, cycle}};
  const std::optional<ApiObject> answer = co_await apiCall(u"POST"_s, u"/api/v1/checkout"_s, order);
  if (run.stale()) co_return CheckoutResult{};
  if (!answer) co_return CheckoutResult{{}, unreachableMessage()};
  // The presence of a text "url" decides, not the status.
  if (answer->value(u"url").isString())
    co_return CheckoutResult{answer->value(u"url").toString(), {}};
  co_return CheckoutResult{{}, checkoutMessage(answer->value(u"error"))};
}

QCoro::Task<Engine::ErrorText> RealEngine::setRenewal(bool on) {
  if (!_number) co_return QStringLiteral("There is no account on this PC.");
  const EngineRun run = beginRun();
  const ApiObject change{{u"number"_s, *_number}, {u"action"_s, on ? u"resume"_s : u"cancel"_s}};
  const std::optional<ApiObject> answer = co_await apiCall(u"POST"_s, u"/api/v1/billing"_s, change);
  if (run.stale()) co_return std::nullopt;
  if (!answer) co_return unreachableMessage();
  if (!isTrue(*answer, u"subscribed")) {
    co_return QStringLiteral("This account has no subscription to change.");
  }
  // The service's answer is stored rather than the requested value, so the display follows what
  // really holds there.
  _renews = isTrue(*answer, u"renews");
  notify();
  co_return std::nullopt;
}

}  // namespace kivo
