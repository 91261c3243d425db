#pragma once

#include "engine/engine.h"

namespace kivo {

// The engine that drives the tunnel daemon, the service and the local files.
class RealEngine : public Engine {
  Q_OBJECT

 public:
  explicit RealEngine(QString daemonPath);

  const QString& daemonPath() const { return _daemonPath; }

  // Reads the stored number and settings and asks the daemon whether a tunnel runs.
  QCoro::Task<> load();

  QCoro::Task<> connect() override;
  QCoro::Task<> disconnect() override;
  void select(const Place& place) override;
  QCoro::Task<> locate() override;
  QCoro::Task<ErrorText> makeNumber() override;
  QCoro::Task<ErrorText> useNumber(QString text) override;
  QCoro::Task<> forgetNumber() override;
  QCoro::Task<> refreshAccount() override;
  QCoro::Task<CheckoutResult> checkout(QString cycle) override;
  QCoro::Task<ErrorText> setRenewal(bool on) override;
  QCoro::Task<> setConnectOnOpen(bool on) override;
  QCoro::Task<> setStartWithWindows(bool on) override;

 private:
  const QString _daemonPath;
};

}  // namespace kivo
