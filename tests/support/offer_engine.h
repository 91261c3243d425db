#pragma once

#include <QStringList>

#include "engine/wait.h"
#include "support/stage_engine.h"

namespace kivo::test {

// A preview engine that sells Pro: checkout answers `checkoutAnswer`, and each account
// refresh counts and makes the account Pro once `proAfterRefreshes` refreshes have run.
class OfferEngine : public StageEngine {
 public:
  CheckoutResult checkoutAnswer{QStringLiteral("kivo-test:pay"), {}};
  int proAfterRefreshes = -1;  // never
  int refreshes = 0;
  QStringList cycles;  // asked for, in order
  std::chrono::milliseconds checkoutDelay{0};

  QCoro::Task<CheckoutResult> checkout(QString cycle) override {
    cycles << cycle;
    if (checkoutDelay.count() > 0) co_await wait(checkoutDelay);
    co_return checkoutAnswer;
  }
  QCoro::Task<> refreshAccount() override {
    ++refreshes;
    if (proAfterRefreshes >= 0 && refreshes >= proAfterRefreshes) setPro(true);
    co_return;
  }
};

}  // namespace kivo::test
