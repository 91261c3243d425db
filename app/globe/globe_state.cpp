#include "globe/globe_state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "globe/globe_assets.h"
#include "globe/globe_renderer.h"
#include "globe/sun.h"
#include "kit/motion.h"

namespace kivo {

namespace {
// Turns smaller than this are noise from repeated notifications.
constexpr double leastTurn = 0.001;
}  // namespace

GlobeState::GlobeState(Engine& engine, const GlobeAssets& assets, std::function<void()> rebuild)
    : _engine(engine),
      _assets(assets),
      _rebuild(std::move(rebuild)),
      _tick([this](std::chrono::milliseconds elapsed) {
        frame(_resumedAt + elapsed.count() / 1000.0);
      }) {
  _fly.setStartValue(0.0);
  _fly.setEndValue(1.0);
  _fly.setDuration(1);
  _fly.setEasingCurve(Motions::linear());
  _fly.setCurrentTime(_fly.duration());  // no flight at the start

  _from = _to = target();
  _tone = _wantTone();
  _zoom = _away() ? 1.06 : 1.0;
  _listener = _engine.addListener([this] { _changed(); });
}

GlobeState::~GlobeState() {
  _engine.removeListener(_listener);
  _tick.stop();
  _fly.stop();
}

// The ticker counts from zero at each start; the globe's time goes on from where it stopped,
// so the ring does not jump back when the window is shown again.
void GlobeState::startFrames() {
  if (!_tick.running()) _resumedAt = _last;
  _tick.start();
  if (_fly.state() == QAbstractAnimation::Paused) _fly.resume();
}

// A flight waits while nobody sees it, and plays when the globe is shown again.
void GlobeState::stopFrames() {
  _tick.stop();
  if (_fly.state() == QAbstractAnimation::Running) _fly.pause();
}

bool GlobeState::_away() const {
  const Phase phase = _engine.phase();
  return phase == Phase::connecting || phase == Phase::checking || phase == Phase::on;
}

double GlobeState::_wantTone() const {
  switch (_engine.phase()) {
    case Phase::off:
      return 0;
    case Phase::connecting:
    case Phase::disconnecting:
      return 0.5;
    case Phase::checking:
    case Phase::on:
      return 1;
  }
  return 0;
}

V3 GlobeState::target() const {
  if (_away()) return V3::at(_engine.place().lat, _engine.place().lon);
  return V3::at(_engine.seen().lat, _engine.seen().lon);
}

double GlobeState::flightProgress() const {
  return _fly.currentValue().toDouble();
}

bool GlobeState::flying() const {
  return _fly.state() != QAbstractAnimation::Stopped;
}

V3 GlobeState::center() const {
  static const QEasingCurve easeInOut = Motions::easeInOutCubic();
  return _from.slerp(_to, easeInOut.valueForProgress(flightProgress()));
}

void GlobeState::seekFlight(double progress) {
  _fly.setCurrentTime(
      static_cast<int>(std::lround(std::clamp(progress, 0.0, 1.0) * _fly.duration())));
}

void GlobeState::_changed() {
  const V3 wanted = target();
  if (wanted.angleTo(_to) < leastTurn) return;
  _from = center();
  _to = wanted;
  const double angle = _from.angleTo(_to);
  _flightMs = static_cast<int>(std::lround(1100 + 1500 * angle / std::numbers::pi));
  // The slow-down switch stretches the flight like every other animation, or skips it.
  const int shownMs = Motions::scaled(_flightMs);
  _fly.stop();
  _fly.setDuration(std::max(shownMs, 1));
  if (shownMs > 0) {
    _fly.start();
    if (!_tick.running()) _fly.pause();
  } else {
    _fly.setCurrentTime(_fly.duration());
  }
  if (_rebuild) _rebuild();
}

void GlobeState::frame(double seconds) {
  const double dt = std::clamp(seconds - _last, 0.0, 0.1);
  _last = seconds;
  const Phase phase = _engine.phase();
  const double wantZoom = phase == Phase::on || phase == Phase::checking ? 1.06 : 1.0;
  _zoom += (wantZoom - _zoom) * (1 - std::exp(-5 * dt));
  _tone += (_wantTone() - _tone) * (1 - std::exp(-4 * dt));
  if (_rebuild) _rebuild();
}

GlobePainter GlobeState::build() {
  if (!_shader) _shader = GlobeRenderer::make(_assets);
  const double v = flightProgress();
  GlobePainter painter;
  painter.shader = _shader.get();
  painter.center = center();
  painter.sun = sunNow();
  painter.zoom = _zoom * (1 - 0.13 * std::sin(std::numbers::pi * v));
  painter.time = _last;
  painter.tone = _tone;
  painter.flying = flying();
  painter.phase = _engine.phase();
  return painter;
}

}  // namespace kivo
