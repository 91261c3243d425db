#pragma once

#include "support/stage_engine.h"

namespace kivo::test {

// An engine that is not the preview, whose fields a test sets directly (each change
// notifying the readers), and whose operations only count their calls.
class ScriptEngine : public Staged<Engine> {
 public:
  ScriptEngine() : Staged<Engine>(/*preview=*/false) {}

  int connects = 0;
  int disconnects = 0;

  QCoro::Task<> connect() override {
    ++connects;
    co_return;
  }
  QCoro::Task<> disconnect() override {
    ++disconnects;
    co_return;
  }
  void select(const Place& place) override { setPlace(place); }
  QCoro::Task<> locate() override { co_return; }
  QCoro::Task<ErrorText> makeNumber() override { co_return std::nullopt; }
  QCoro::Task<ErrorText> useNumber(QString) override { co_return std::nullopt; }
  QCoro::Task<> forgetNumber() override { co_return; }
  QCoro::Task<> refreshAccount() override { co_return; }
  QCoro::Task<CheckoutResult> checkout(QString) override {
    co_return CheckoutResult{{}, QStringLiteral("No payments here.")};
  }
  QCoro::Task<ErrorText> setRenewal(bool) override { co_return std::nullopt; }
  QCoro::Task<> setConnectOnOpen(bool) override { co_return; }
  QCoro::Task<> setStartWithWindows(bool) override { co_return; }
};

}  // namespace kivo::test
