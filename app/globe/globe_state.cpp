#include "globe/globe_state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "globe/globe_assets.h"
#include "globe/globe_painter.h"
#include "globe/globe_renderer.h"
#include "globe/sun.h"
#include "kit/motion.h"
#include "os/free_memory.h"

namespace kivo {

namespace {
// Turns smaller than this are noise from repeated notifications.
constexpr double leastTurn = 0.001;
// Below these steps a change moves the picture by well under a pixel at the window's size.
constexpr double ringStep = 0.004;  // radians of the ring's turn: 0.8 px at its rim
constexpr double sunStep = 0.001;   // radians of the sun's move over the earth
constexpr double zoomStep = 0.001;  // of the globe's radius
constexpr double toneStep = 0.002;  // of the state colour's way
// The pulses grow by at most 14 px/s and fade by 75 colour steps a second: a 20th of a second
// moves them by under a pixel and a few steps, so at rest they repaint at that pace.
constexpr double markerInterval = 1.0 / 20;
constexpr double fadeSeconds = 0.4;  // the earth coming in over the plain disc
}  // namespace

GlobeState::GlobeState(Engine& engine, GlobeAssets& assets,
                       std::function<void(GlobeRepaint)> rebuild)
    : _engine(engine),
      _assets(assets),
      _rebuild(std::move(rebuild)),
      _tick([this](std::chrono::milliseconds) { _step(); }) {
  _rest.setTimerType(Qt::PreciseTimer);
  _rest.setInterval(std::chrono::milliseconds(std::lround(markerInterval * 1000)));
  QObject::connect(&_rest, &QTimer::timeout, [this] { _step(); });
  _fly.setStartValue(0.0);
  _fly.setEndValue(1.0);
  _fly.setDuration(1);
  _fly.setEasingCurve(Motions::linear());
  _fly.setCurrentTime(_fly.duration());  // no flight at the start

  _from = _to = target();
  _tone = _wantTone();
  _zoom = _drawnZoom = _away() ? 1.06 : 1.0;
  _sun = sunNow();
  _listener = _engine.addListener([this] { _changed(); });
}

GlobeState::~GlobeState() {
  _engine.removeListener(_listener);
  _tick.stop();
  _rest.stop();
  _fly.stop();
}

// The globe's time goes on from where it stopped, so the ring does not jump back when the
// window is shown again.
void GlobeState::startFrames() {
  if (!framesRunning() && Motions::enabled()) {
    _sun = sunNow();  // the light may have moved a long way while nobody looked
    _resumedAt = _last;
    _clock.start();
    _tick.start();
    _pace();
  }
  if (_fly.state() == QAbstractAnimation::Paused) _fly.resume();
}

// A flight waits while nobody sees it, and plays when the globe is shown again. Unseen, the
// earth's last picture is of no use: it is drawn anew when the globe shows.
void GlobeState::stopFrames() {
  _tick.stop();
  _rest.stop();
  if (_fly.state() == QAbstractAnimation::Running) _fly.pause();
  if (_shader) {
    _shader->release();
    returnFreeMemory();
  }
}

bool GlobeState::framesRunning() const {
  return _tick.running() || _rest.isActive();
}

void GlobeState::_step() {
  const double slowdown = Motions::slowdown();
  if (slowdown <= 0) return;
  frame(_resumedAt + _clock.nsecsElapsed() / 1e9 / slowdown);
  _pace();
}

// Every display frame while something moves on its own; at rest only the pulses move, slowly
// enough for the marker's pace, and the process sleeps in between.
void GlobeState::_pace() {
  if (!framesRunning()) return;
  const bool rest = atRest();
  if (rest && _tick.running()) {
    _tick.stop();
    _rest.start();
  } else if (!rest && _rest.isActive()) {
    _rest.stop();
    _tick.start();
  }
}

bool GlobeState::atRest() const {
  const Phase phase = _engine.phase();
  const double wantZoom = phase == Phase::on || phase == Phase::checking ? 1.06 : 1.0;
  return !flying() && _fade >= 1 && std::abs(_zoom - wantZoom) < zoomStep &&
         std::abs(_tone - _wantTone()) < toneStep;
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

void GlobeState::_repaint(GlobeRepaint part) {
  if (_rebuild) _rebuild(part);
}

void GlobeState::_changed() {
  const V3 wanted = target();
  // The phase may have changed the ring's tint and the earth's emphasis.
  if (wanted.angleTo(_to) < leastTurn) {
    _repaint(GlobeRepaint::whole);
    return _pace();
  }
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
    if (!framesRunning()) _fly.pause();
  } else {
    _fly.setCurrentTime(_fly.duration());
  }
  _repaint(GlobeRepaint::whole);
  _pace();
}

void GlobeState::frame(double seconds) {
  const double dt = std::clamp(seconds - _last, 0.0, 0.1);
  _last = seconds;
  const Phase phase = _engine.phase();
  const double wantZoom = phase == Phase::on || phase == Phase::checking ? 1.06 : 1.0;
  _zoom += (wantZoom - _zoom) * (1 - std::exp(-5 * dt));
  _tone += (_wantTone() - _tone) * (1 - std::exp(-4 * dt));
  const bool fading = _fade < 1;
  if (fading) _fade = std::min(1.0, _fade + dt / fadeSeconds);

  const V3 sun = sunNow();
  const bool sunMoved = sun.angleTo(_sun) >= sunStep;
  if (sunMoved) _sun = sun;
  const bool ringMoved = std::abs(seconds - _ringAt) * GlobePainter::ringTurn >= ringStep;
  if (fading || flying() || sunMoved || ringMoved || std::abs(_zoom - _drawnZoom) >= zoomStep) {
    _ringAt = _markerAt = seconds;
    _drawnZoom = _zoom;
    return _repaint(GlobeRepaint::whole);
  }
  if (std::abs(seconds - _markerAt) >= markerInterval) {
    _markerAt = seconds;
    _repaint(GlobeRepaint::marker);
  }
}

bool GlobeState::earthPending() const {
  return !_shader && !_assets.programTried();
}

void GlobeState::makeEarth() {
  if (_shader) return;
  const bool fresh = !_assets.programTried();
  _shader = GlobeRenderer::make(_assets);
  if (!_shader) return;
  // Only an earth made now replaces the disc that was on screen; while frames do not run
  // (hidden, or animations off) it shows at once.
  _fade = fresh && framesRunning() ? 0 : 1;
  _repaint(GlobeRepaint::whole);
  _pace();
}

GlobePainter GlobeState::build() {
  // An earth that another globe made is there at once.
  if (!_shader && _assets.programTried()) _shader = GlobeRenderer::make(_assets);
  const double v = flightProgress();
  GlobePainter painter;
  painter.shader = _shader.get();
  painter.center = center();
  painter.sun = _sun;
  painter.zoom = _zoom * (1 - 0.13 * std::sin(std::numbers::pi * v));
  painter.time = _last;
  painter.ringTime = _ringAt;
  painter.earthOpacity = _fade;
  painter.tone = _tone;
  painter.flying = flying();
  painter.phase = _engine.phase();
  return painter;
}

}  // namespace kivo
