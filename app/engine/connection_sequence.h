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

  // Connects at the chosen place. A connection the daemon held when it began stays held when
  // this one fails: the run to wait in for it then.
  QCoro::Task<std::optional<EngineRun>> connect();
  QCoro::Task<> disconnect();
  void select(const Place& place);
  QCoro::Task<> locate();

  // Counts the connection as on with the proofs it just passed.
  void proven(int checks);

 private:
  // Brings the tunnel up and proves it, in `run`, whose phase is `connecting` already; false
  // when it failed.
  QCoro::Task<bool> _bringUp(EngineRun run, bool held);
  // Makes sure the daemon serves this account; the text to show when it does not.
  QCoro::Task<std::optional<QString>> _ensureService(EngineRun run, bool held);
  // The tunnel parameters for the chosen place, or none after `_fail`.
  QCoro::Task<std::optional<ApiObject>> _connectRequest(QString pubkey, Place place, EngineRun run);
  // Hands the daemon a connect request, counted while it is with the daemon.
  QCoro::Task<QJsonObject> _requestTunnel(QByteArray request);
  // Takes the tunnel down and shows `text`; a held connection is left held.
  QCoro::Task<> _fail(QString text, EngineRun run);

  EngineCore& _core;
  TunnelProof& _proof;
  // Connect requests with the daemon now: a disconnect must outlast them.
  std::shared_ptr<int> _tunnelRequests = std::make_shared<int>(0);
  // The attempt under way began while the daemon held the connection back.
  bool _held = false;
};

}  // namespace kivo
