#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

#include "engine/connection_sequence.h"
#include "engine/engine_core.h"
#include "engine/tunnel_proof.h"
#include "engine/tunnel_watch.h"

namespace kivo {

// Keeps a wanted connection in view. The daemon owns it and brings a lost tunnel back; the
// keeper watches for what can break it unseen, proves it again after the networks changed or
// the machine slept, and while the daemon holds traffic back shows that, waits for the
// tunnel, and proves it before it counts as on again.
class ConnectionKeeper {
 public:
  ConnectionKeeper(EngineCore& core, ConnectionSequence& sequence, TunnelProof& proof);
  ~ConnectionKeeper();

  TunnelWatch& watch() { return _watch; }
  void setPeriod(std::chrono::milliseconds period) { _watch.setPeriod(period); }

  // Takes over the connection the daemon reports (its status word) while nothing is shown:
  // a running tunnel is proven first, a held one waited for. Any other word leaves it off.
  QCoro::Task<> adopt(QString tunnel);
  // Shows traffic held back with `message` and waits, in `run`, until the daemon has the
  // tunnel back and it proves itself, or the daemon lets the connection go.
  QCoro::Task<> waitForDaemon(EngineRun run, QString message);

 private:
  void _onWatch(TunnelWatch::Cause cause);
  QCoro::Task<> _checkStatus();
  QCoro::Task<> _reprove();
  // The connection counts as on again with the proofs that passed.
  void _provenAgain(int checks);
  // The daemon no longer holds the connection: nothing is blocked.
  void _letGo();
  // Waits `span`, or less when the networks change or the machine resumes.
  QCoro::Task<> _pause(std::chrono::milliseconds span);

  EngineCore& _core;
  ConnectionSequence& _sequence;
  TunnelProof& _proof;
  // The wait between two looks at a held connection, while one runs.
  QPointer<QTimer> _pauseTimer;
  // The networks changed or the machine resumed since the last look: the next is at once.
  bool _lookNow = false;
  // A status run is under way: the next waits for the next period instead of piling up.
  std::shared_ptr<bool> _statusRunning = std::make_shared<bool>(false);
  Phase _shownPhase = Phase::off;
  EngineState::ListenerId _listener;
  TunnelWatch _watch;
};

}  // namespace kivo
