#pragma once

#include <QList>

#include "engine/wait.h"
#include "support/stage_engine.h"

namespace kivo::test {

// A preview engine whose account a test shapes: the plan set directly, and the answers of
// making, opening and the renewal scripted, each given after `delay`.
class AccountEngine : public StageEngine {
 public:
  ErrorText makeAnswer;
  ErrorText useAnswer;
  ErrorText renewalAnswer;
  std::chrono::milliseconds delay{0};
  QStringList used;      // the texts opened, in order
  QList<bool> renewals;  // the renewals asked for, in order
  int refreshes = 0;

  void setPlan(bool pro, std::optional<QString> paidUntil, std::optional<bool> renews,
               int devices) {
    AccountView account = state().account();
    account.plan = Plan{pro, std::move(paidUntil), renews, devices};
    mutableState().setAccount(std::move(account));
  }

  QCoro::Task<ErrorText> makeNumber() override {
    if (delay.count() > 0) co_await wait(delay);
    if (makeAnswer) co_return makeAnswer;
    co_return co_await PreviewEngine::makeNumber();
  }
  QCoro::Task<ErrorText> useNumber(QString text) override {
    used << text;
    if (delay.count() > 0) co_await wait(delay);
    if (useAnswer) co_return useAnswer;
    co_return co_await PreviewEngine::useNumber(text);
  }
  QCoro::Task<ErrorText> setRenewal(bool on) override {
    renewals << on;
    if (delay.count() > 0) co_await wait(delay);
    if (renewalAnswer) co_return renewalAnswer;
    AccountView account = state().account();
    account.plan.renews = on;
    mutableState().setAccount(std::move(account));
    co_return std::nullopt;
  }
  QCoro::Task<> refreshAccount() override {
    ++refreshes;
    co_return;
  }
};

}  // namespace kivo::test
