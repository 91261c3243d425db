#include <qcoro/qcorosignal.h>
#include <algorithm>

#include "api/service_api.h"
#include "engine/engine_run.h"
#include "engine/real_engine.h"

namespace kivo {

using namespace Qt::StringLiterals;

QString restoringMessage() {
  return u"The tunnel dropped. Nothing leaves until it is back."_s;
}

void RealEngine::setTimings(const ConnectTimings& timings) {
  _timings = timings;
  _watch.setPeriod(timings.watchPeriod);
}

std::optional<QString> RealEngine::_restingMessage() const {
  if (_restoring) return restoringMessage();
  return std::nullopt;
}

void RealEngine::_onWatch(TunnelWatch::Cause cause) {
  switch (cause) {
    case TunnelWatch::Cause::statusDue:
      _checkStatus();
      return;
    case TunnelWatch::Cause::networkChanged:
      // The address from before the tunnel belongs to the network that was.
      _realIp.clear();
      break;
    case TunnelWatch::Cause::resumed:
      break;
  }
  if (_restoring) {
    // What kept the tunnel from coming back may be gone with the old network: try now.
    _restoreCutShort = true;
    if (_restorePause) _restorePause->start(0);
  }
  if (_phase == Phase::on) {
    _reprove();
  } else {
    // A connection under way proves itself once more before it counts as on.
    _reproveWanted = true;
  }
}

QCoro::Task<> RealEngine::_checkStatus() {
  if (_phase != Phase::on) co_return;
  const EngineRun run = joinAttempt();
  const QJsonObject status = co_await _ctl(u"status"_s);
  if (run.stale() || _phase != Phase::on) co_return;
  // A daemon that does not answer cannot vouch for the tunnel either.
  if (status.value(u"tunnel") == u"on"_s) co_return;
  const EngineRun restoring = beginAttempt();
  co_await _restore(restoring);
}

QCoro::Task<> RealEngine::_reprove() {
  const EngineRun run = beginAttempt();
  const Place place = _place;
  _checks = 0;
  _phase = Phase::checking;
  notify();
  // One look: a connection that cannot show its address now is restored, not waited for.
  co_await _prove(place, 1, run);
  if (run.stale()) co_return;
  if (_checks == 0 || _checks < _provenChecks) {
    co_await _restore(run);
    co_return;
  }
  _proven();
}

QCoro::Task<> RealEngine::_restore(EngineRun run) {
  _restoring = true;
  _checks = 0;
  _message = restoringMessage();
  _phase = Phase::connecting;
  notify();
  _restoreCutShort = false;
  for (std::chrono::milliseconds retry = _timings.restoreFirstRetry;;) {
    co_await _bringUp(run);
    if (run.stale() || _phase == Phase::on) co_return;
    co_await _pauseRestoring(retry);
    if (run.stale()) co_return;
    retry = _restoreCutShort ? _timings.restoreFirstRetry
                             : std::min(retry * 2, _timings.restoreLongestRetry);
    _restoreCutShort = false;
  }
}

QCoro::Task<> RealEngine::_pauseRestoring(std::chrono::milliseconds span) {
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

QCoro::Task<> RealEngine::_takeOver() {
  const EngineRun run = beginAttempt();
  const Place place = _place;
  // The free place's address test needs the server's exits, which only the service knows.
  if (place.free) {
    co_await _learnExits(run);
    if (run.stale()) co_return;
  }
  co_await _prove(place, _addressTries(place), run);
  if (run.stale()) co_return;
  if (_checks == 0) {
    co_await _restore(run);
    co_return;
  }
  _proven();
}

QCoro::Task<> RealEngine::_learnExits(EngineRun run) {
  _exits.clear();
  const QJsonValue pubkey = (co_await _ctl(u"pubkey"_s)).value(u"pubkey");
  if (run.stale() || !pubkey.isString()) co_return;
  const QString devicePubkey = pubkey.toString();
  const std::optional<ApiObject> device = co_await _registerDevice(devicePubkey);
  if (run.stale() || !device || device->value(u"_status").toInt() != 200) co_return;
  _exits = _exitsOf(*device);
}

}  // namespace kivo
