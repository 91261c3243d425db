#pragma once

#include <QPointer>
#include <QTimer>
#include <chrono>

#include <qcoro/qcorotask.h>

#include "engine/connection_sequence.h"
#include "engine/engine_core.h"
#include "engine/tunnel_proof.h"
#include "engine/tunnel_watch.h"

namespace kivo {

// Keeps a wanted connection: watches for what can break it unseen, proves it again after the
// networks changed or the machine slept, and brings a lost one back.
class ConnectionKeeper {
 public:
  ConnectionKeeper(EngineCore& core, ConnectionSequence& sequence, TunnelProof& proof);
  ~ConnectionKeeper();

  TunnelWatch& watch() { return _watch; }
  void setPeriod(std::chrono::milliseconds period) { _watch.setPeriod(period); }

  // Proves a tunnel found running at start before it counts as on.
  QCoro::Task<> takeOver();

 private:
  void _onWatch(TunnelWatch::Cause cause);
  QCoro::Task<> _checkStatus();
  QCoro::Task<> _reprove();
  // Brings a lost connection back, trying again and again, until on or superseded.
  QCoro::Task<> _restore(EngineRun run);
  // Waits `span` before the next try to restore the connection, or less (see `_onWatch`).
  QCoro::Task<> _pauseRestoring(std::chrono::milliseconds span);

  EngineCore& _core;
  ConnectionSequence& _sequence;
  TunnelProof& _proof;
  // The wait between two tries to restore a connection, while one runs; a new network or a
  // resume ends it, and the next try starts the back-off again.
  QPointer<QTimer> _restorePause;
  bool _restoreCutShort = false;
  Phase _shownPhase = Phase::off;
  EngineState::ListenerId _listener;
  TunnelWatch _watch;
};

}  // namespace kivo
