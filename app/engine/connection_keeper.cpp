#include "engine/connection_keeper.h"

#include <qcoro/qcorosignal.h>
#include <QElapsedTimer>
#include <utility>

namespace kivo {

using namespace Qt::StringLiterals;

namespace {

bool isHeldWord(const QJsonValue& tunnel) {
  return tunnel == u"restoring"_s || tunnel == u"starting"_s;
}

// The daemon holds no connection: a disconnect made elsewhere, or nothing held since a boot.
bool isLetGo(const QJsonValue& tunnel) {
  return tunnel == u"off"_s || tunnel == u"stopping"_s;
}

}  // namespace

QString restoringMessage() {
  return u"The tunnel dropped. Nothing leaves until it is back."_s;
}

QString stillHeldMessage() {
  return u"Still not back. Disconnect to use the network without Kivo."_s;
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

QCoro::Task<> ConnectionKeeper::adopt(QString tunnel) {
  // Nothing held: nothing to take over, and nothing under way (the start's locate) superseded.
  if (!isHeldWord(tunnel) && tunnel != u"on"_s) co_return;
  const EngineRun run = _core.attempts.begin();
  if (isHeldWord(tunnel)) {
    co_await waitForDaemon(run, restoringMessage());
    co_return;
  }
  // A running tunnel is shown as proven only once it is.
  _core.state.enter(Phase::checking, _core.state.connection().message);
  const Place place = _core.state.choices().place;
  // The free place's address test needs the server's exits, which only the service knows.
  if (place.free) {
    co_await _proof.learnExits(run);
    if (run.stale()) co_return;
  }
  const int checks = co_await _proof.prove(place, _proof.addressTries(place), run);
  if (run.stale()) co_return;
  if (checks > 0) {
    _sequence.proven(checks);
    co_return;
  }
  co_await waitForDaemon(run, restoringMessage());
}

QCoro::Task<> ConnectionKeeper::waitForDaemon(EngineRun run, QString message) {
  QElapsedTimer held;
  held.start();
  _core.state.hold(message);
  for (;;) {
    co_await _pause(_core.timings.heldPoll);
    if (run.stale()) co_return;
    const QJsonObject status = co_await _core.ctl(u"status"_s);
    if (run.stale()) co_return;
    const QJsonValue tunnel = status.value(u"tunnel");
    if (isLetGo(tunnel)) {
      _letGo();
      co_return;
    }
    if (tunnel == u"on"_s) {
      _core.state.enter(Phase::checking, _core.state.connection().message);
      const Place place = _core.state.choices().place;
      if (place.free && !_proof.knowsExits()) {
        co_await _proof.learnExits(run);
        if (run.stale()) co_return;
      }
      // A tunnel that proved itself before needs no time to set a key up.
      const int checks = co_await _proof.prove(place, _core.timings.freeAddressTries, run);
      if (run.stale()) co_return;
      if (checks > 0) {
        _provenAgain(checks);
        co_return;
      }
    }
    // The person is told how to get out once the wait has lasted.
    if (held.elapsed() >= _core.timings.heldNotice.count()) message = stillHeldMessage();
    _core.state.hold(message);
  }
}

void ConnectionKeeper::_onWatch(TunnelWatch::Cause cause) {
  const ConnectionView& connection = _core.state.connection();
  if (cause == TunnelWatch::Cause::statusDue) {
    if (connection.phase == Phase::on) _checkStatus();
    return;
  }
  // The address from before the tunnel may belong to the network that was.
  if (cause == TunnelWatch::Cause::networkChanged) _proof.doubtRealAddress();
  if (connection.restoring) {
    // What kept the tunnel away may be gone with the old network: look now.
    if (_pauseTimer && _pauseTimer->isActive()) {
      _pauseTimer->start(0);
    } else {
      _lookNow = true;
    }
  } else if (connection.phase == Phase::on) {
    _reprove();
  } else {
    // A connection under way proves itself once more before it counts as on.
    _proof.again();
  }
}

QCoro::Task<> ConnectionKeeper::_checkStatus() {
  if (*_statusRunning) co_return;
  const std::shared_ptr<bool> running = _statusRunning;
  *running = true;
  const EngineRun run = _core.attempts.join();
  const QJsonObject status = co_await _core.ctl(u"status"_s);
  *running = false;
  if (run.stale() || _core.state.connection().phase != Phase::on) co_return;
  const QJsonValue tunnel = status.value(u"tunnel");
  if (tunnel == u"on"_s) co_return;
  if (isLetGo(tunnel)) {
    _core.attempts.begin();
    _letGo();
    co_return;
  }
  // A daemon that does not answer cannot vouch for the tunnel either.
  const EngineRun held = _core.attempts.begin();
  co_await waitForDaemon(held, restoringMessage());
}

QCoro::Task<> ConnectionKeeper::_reprove() {
  const EngineRun run = _core.attempts.begin();
  const Place place = _core.state.choices().place;
  _core.state.enter(Phase::checking, _core.state.connection().message);
  // One look: a connection that cannot show its address now is held, not waited for.
  const int checks = co_await _proof.prove(place, 1, run);
  if (run.stale()) co_return;
  if (checks > 0) {
    _provenAgain(checks);
    co_return;
  }
  // The address is not the tunnel's: traffic is held back until it is.
  co_await waitForDaemon(run, restoringMessage());
}

void ConnectionKeeper::_provenAgain(int checks) {
  const int before = _proof.provenChecks();
  EngineState::Batch change(_core.state);
  _sequence.proven(checks);
  // A shortfall against what the connection proved before is said.
  if (checks < before) _core.state.say(u"Reconnected, but not every check passed this time."_s);
}

void ConnectionKeeper::_letGo() {
  _core.state.enter(Phase::off, u"The tunnel was taken down outside this window."_s);
  _sequence.locate();
}

QCoro::Task<> ConnectionKeeper::_pause(std::chrono::milliseconds span) {
  if (std::exchange(_lookNow, false)) co_return;
  // The wait's own timer: it still ends the wait, whose run is then stale, when the engine is
  // destroyed meanwhile.
  QTimer pause;
  pause.setSingleShot(true);
  _pauseTimer = &pause;
  pause.start(span);
  co_await qCoro(&pause, &QTimer::timeout);
}

}  // namespace kivo
