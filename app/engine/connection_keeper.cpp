#include "engine/connection_keeper.h"

#include <qcoro/qcorosignal.h>
#include <algorithm>

namespace kivo {

using namespace Qt::StringLiterals;

QString restoringMessage() {
  return u"The tunnel dropped. Nothing leaves until it is back."_s;
}

ConnectionKeeper::ConnectionKeeper(EngineCore& core, ConnectionSequence& sequence,
                                   TunnelProof& proof)
    : _core(core),
      _sequence(sequence),
      _proof(proof),
      _watch([this](TunnelWatch::Cause cause) { _onWatch(cause); }) {
  _watch.setPeriod(_core.timings.watchPeriod);
  _listener = _core.state.addListener([this] {
    const Phase phase = _core.state.connection().phase;
    // The watch runs exactly while a connection is wanted, whatever changed the phase.
    _watch.setActive(phase != Phase::off && phase != Phase::disconnecting);
    // What the proofs just held for is the state later changes are measured from.
    if (phase == Phase::on && _shownPhase != Phase::on) _watch.rebase();
    _shownPhase = phase;
  });
}

ConnectionKeeper::~ConnectionKeeper() {
  _core.state.removeListener(_listener);
}

void ConnectionKeeper::_onWatch(TunnelWatch::Cause cause) {
  switch (cause) {
    case TunnelWatch::Cause::statusDue:
      _checkStatus();
      return;
    case TunnelWatch::Cause::networkChanged:
      // The address from before the tunnel belongs to the network that was.
      _proof.forgetRealAddress();
      break;
    case TunnelWatch::Cause::resumed:
      break;
  }
  if (_core.state.connection().restoring) {
    // What kept the tunnel from coming back may be gone with the old network: try now.
    _restoreCutShort = true;
    if (_restorePause) _restorePause->start(0);
  }
  if (_core.state.connection().phase == Phase::on) {
    _reprove();
  } else {
    // A connection under way proves itself once more before it counts as on.
    _proof.again();
  }
}

QCoro::Task<> ConnectionKeeper::_checkStatus() {
  if (_core.state.connection().phase != Phase::on) co_return;
  const EngineRun run = _core.attempts.join();
  const QJsonObject status = co_await _core.ctl(u"status"_s);
  if (run.stale() || _core.state.connection().phase != Phase::on) co_return;
  // A daemon that does not answer cannot vouch for the tunnel either.
  if (status.value(u"tunnel") == u"on"_s) co_return;
  const EngineRun restoring = _core.attempts.begin();
  co_await _restore(restoring);
}

QCoro::Task<> ConnectionKeeper::_reprove() {
  const EngineRun run = _core.attempts.begin();
  const Place place = _core.state.choices().place;
  _core.state.enter(Phase::checking, _core.state.connection().message);
  // One look: a connection that cannot show its address now is restored, not waited for.
  const int checks = co_await _proof.prove(place, 1, run);
  if (run.stale()) co_return;
  if (checks == 0 || checks < _proof.provenChecks()) {
    co_await _restore(run);
    co_return;
  }
  _sequence.proven(checks);
}

QCoro::Task<> ConnectionKeeper::_restore(EngineRun run) {
  _core.state.hold(restoringMessage());
  _restoreCutShort = false;
  for (std::chrono::milliseconds retry = _core.timings.restoreFirstRetry;;) {
    co_await _sequence.bringUp(run);
    if (run.stale() || _core.state.connection().phase == Phase::on) co_return;
    co_await _pauseRestoring(retry);
    if (run.stale()) co_return;
    retry = _restoreCutShort ? _core.timings.restoreFirstRetry
                             : std::min(retry * 2, _core.timings.restoreLongestRetry);
    _restoreCutShort = false;
  }
}

QCoro::Task<> ConnectionKeeper::_pauseRestoring(std::chrono::milliseconds span) {
  if (_restoreCutShort) co_return;
  // The wait's own timer: it still ends the wait, whose run is then stale, when the engine is
  // destroyed meanwhile.
  QTimer pause;
  pause.setSingleShot(true);
  pause.setTimerType(Qt::PreciseTimer);  // coarse timers may fire up to 5% early
  _restorePause = &pause;
  pause.start(span);
  co_await qCoro(&pause, &QTimer::timeout);
}

QCoro::Task<> ConnectionKeeper::takeOver() {
  const EngineRun run = _core.attempts.begin();
  const Place place = _core.state.choices().place;
  // The free place's address test needs the server's exits, which only the service knows.
  if (place.free) {
    co_await _proof.learnExits(run);
    if (run.stale()) co_return;
  }
  const int checks = co_await _proof.prove(place, _proof.addressTries(place), run);
  if (run.stale()) co_return;
  if (checks == 0) {
    co_await _restore(run);
    co_return;
  }
  _sequence.proven(checks);
}

}  // namespace kivo
