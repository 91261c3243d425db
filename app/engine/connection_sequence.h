#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/service_api.h"
#include "engine/engine_core.h"
#include "engine/tunnel_proof.h"

namespace kivo {

// Brings the tunnel up at the chosen place and proves it, and takes it down.
class ConnectionSequence {
 public:
  ConnectionSequence(EngineCore& core, TunnelProof& proof) : _core(core), _proof(proof) {}

  QCoro::Task<> connect();
  QCoro::Task<> disconnect();
  void select(const Place& place);
  QCoro::Task<> locate();

  // Brings the tunnel up and proves it, in `run`, whose phase is `connecting` already.
  QCoro::Task<> bringUp(EngineRun run);
  // Counts the connection as on with the proofs it just passed.
  void proven(int checks);
  // The message while nothing is wrong: the restoring note, or none.
  std::optional<QString> restingMessage() const;

 private:
  // Makes sure the daemon serves this account; the text to show when it does not.
  QCoro::Task<std::optional<QString>> _ensureService(EngineRun run);
  // The tunnel parameters for the chosen place, or none after `_fail`.
  QCoro::Task<std::optional<ApiObject>> _connectRequest(QString pubkey, Place place, EngineRun run);
  // Hands the daemon a connect request, counted while it is with the daemon.
  QCoro::Task<QJsonObject> _requestTunnel(QByteArray request);
  QCoro::Task<> _fail(QString text, EngineRun run);

  EngineCore& _core;
  TunnelProof& _proof;
  // Connect requests with the daemon now: a disconnect must outlast them.
  std::shared_ptr<int> _tunnelRequests = std::make_shared<int>(0);
  // The tunnel the daemon last started, kept until the person disconnects.
  struct LastTunnel {
    Place place;
    QByteArray request;
  };
  std::optional<LastTunnel> _lastTunnel;
};

}  // namespace kivo
