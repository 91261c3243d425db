/*
 * Blends two end colours by a single AnimatedValue that runs from 0 to 1. A new target takes the
 * colour on show as its start, so a change in mid-blend does not jump.
 */
#include "kit/animated_color.h"

#include <cmath>

namespace kivo {

AnimatedColor::AnimatedColor(Motion motion, std::function<void()> onStep, QColor initial)
    : _onStep(onStep), _from(initial), _to(initial), _progress(std::move(motion), onStep, 1.0) {}

QColor AnimatedColor::value() const {
  return mix(_from, _to, _progress.value());
}

void AnimatedColor::animateTo(const QColor& color) {
  if (color == _to) return;
  if (!Motions::enabled()) return jumpTo(color);
  // Must come before _to and the progress change, since value() reads both.
  _from = value();
  _to = color;
  _progress.jumpTo(0.0);
  _progress.animateTo(1.0);
}

void AnimatedColor::jumpTo(const QColor& color) {
  // Compared before the ends are overwritten; a progress already at 1 reports no step of its own.
  const bool changed = value() != color;
  _from = _to = color;
  _progress.jumpTo(1.0);
  if (changed && _onStep) _onStep();
}

QColor AnimatedColor::mix(const QColor& from, const QColor& to, double t) {
  if (t <= 0) return from;
  if (t >= 1) return to;
  // From 0 to 255 at t = 0.5 gives 127.5, rounded to 128.
  const auto blend = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return QColor(blend(from.red(), to.red()), blend(from.green(), to.green()),
                blend(from.blue(), to.blue()), blend(from.alpha(), to.alpha()));
}

}  // namespace kivo
