#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "engine/account_operations.h"
#include "engine/connection_keeper.h"
#include "engine/connection_sequence.h"
#include "engine/engine.h"
#include "engine/engine_core.h"
#include "engine/tunnel_proof.h"

namespace kivo {

// The engine that drives the tunnel daemon, the service and the local files: the connection
// sequence, the keeper of a connection and the account operations over one state.
class RealEngine : public Engine {
  Q_OBJECT

 public:
  // Where the engine reaches the service and the daemon; by default the service over HTTPS
  // and `kivod ctl` at `daemonPath`.
  struct Links {
    std::unique_ptr<ServiceApi> api;
    std::unique_ptr<DaemonLink> daemon;
  };

  explicit RealEngine(QString daemonPath, QString stateDir = StateFiles::defaultDir(),
                      Links links = {});
  ~RealEngine() override;

  const QString& daemonPath() const { return _core.daemonPath; }

  using AutostartWriter = std::function<QCoro::Task<bool>(bool on, QString program)>;

  void setTimings(const ConnectTimings& timings);
  void setNetworkProbe(std::unique_ptr<NetworkProbe> probe) { _core.probe = std::move(probe); }
  void setAutostartWriter(AutostartWriter writer) { _writeAutostart = std::move(writer); }
  // Watches a wanted connection; tests give it sources of their own.
  TunnelWatch& watch() { return _keeper.watch(); }

  // Reads the stored number and settings and asks the daemon whether a tunnel runs.
  QCoro::Task<> load();

  QCoro::Task<> connect() override;
  QCoro::Task<> disconnect() override { return _sequence.disconnect(); }
  void select(const Place& place) override { _sequence.select(place); }
  QCoro::Task<> locate() override { return _sequence.locate(); }
  QCoro::Task<ErrorText> makeNumber() override { return _account.makeNumber(); }
  QCoro::Task<ErrorText> useNumber(QString text) override {
    return _account.useNumber(std::move(text));
  }
  QCoro::Task<> forgetNumber() override { return _account.forgetNumber(); }
  QCoro::Task<> refreshAccount() override { return _account.refreshAccount(); }
  QCoro::Task<CheckoutResult> checkout(QString cycle) override {
    return _account.checkout(std::move(cycle));
  }
  QCoro::Task<ErrorText> setRenewal(bool on) override { return _account.setRenewal(on); }
  QCoro::Task<> setConnectOnOpen(bool on) override;
  QCoro::Task<> setStartWithWindows(bool on) override;
  void allowNewNumber() override { _account.allowNewNumber(); }

 signals:
  // The last asked change of "open with Windows" has been carried out.
  void startupSettled();
  // The daemon told at last what it holds, after the start asked.
  void startStatusAnswered();

 private:
  QCoro::Task<> _askStartStatus();
  // The connection the daemon holds, shown once the files are read.
  void _adoptStartStatus();

  EngineCore _core;
  TunnelProof _proof;
  ConnectionSequence _sequence;
  ConnectionKeeper _keeper;
  AccountOperations _account;
  AutostartWriter _writeAutostart;
  std::optional<bool> _startupWanted;   // set while a change of "open with Windows" runs
  std::optional<QString> _startStatus;  // the tunnel word of the start's status, once it came
  bool _loaded = false;
};

}  // namespace kivo
