/*
 * Moves a number to its target with a QVariantAnimation made for each move and given up when it
 * ends. Animated steps and jumps both go through _step(), which stores the value before it calls
 * the owner, so the callback already reads the new one.
 */
#include "kit/animated_value.h"

#include <QVariantAnimation>

namespace kivo {

AnimatedValue::AnimatedValue(Motion motion, std::function<void()> onStep, double initial)
    : _motion(std::move(motion)), _onStep(std::move(onStep)), _value(initial), _target(initial) {}

AnimatedValue::~AnimatedValue() {
  // The connected lambdas capture this, so they must be cut off before the members go.
  _retire();
}

bool AnimatedValue::running() const {
  return _animation && _animation->state() == QAbstractAnimation::Running;
}

void AnimatedValue::animateTo(double target) {
  // Asking again for the target already under way must not restart the easing.
  if (target == _target && (running() || _value == target)) return;
  const int duration = Motions::scaled(_motion.ms);
  if (duration <= 0) {
    jumpTo(target);
    return;
  }
  _target = target;
  // A fresh animation each time: reconfiguring a used one replays its old time.
  _retire();
  _animation = std::make_unique<QVariantAnimation>();
  _animation->setDuration(duration);
  _animation->setEasingCurve(_motion.curve);
  // A retarget at 0.4 goes on from 0.4, whatever the old target was.
  _animation->setStartValue(_value);
  _animation->setEndValue(target);
  QObject::connect(_animation.get(), &QVariantAnimation::valueChanged,
                   [this](const QVariant& value) { _step(value.toDouble()); });
  QObject::connect(_animation.get(), &QAbstractAnimation::finished, [this] { _retire(); });
  _animation->start();
}

// Stops the running animation, if any; it may be the one whose signal runs right now.
void AnimatedValue::_retire() {
  if (!_animation) return;
  _animation->stop();
  QObject::disconnect(_animation.get(), nullptr, nullptr, nullptr);
  // deleteLater() keeps the object alive until its own signal has returned, and release() empties
  // the pointer, so running() is false at once.
  _animation.release()->deleteLater();
}

void AnimatedValue::jumpTo(double target) {
  _retire();
  _target = target;
  _step(target);
}

void AnimatedValue::_step(double value) {
  // Jumping to the value already held calls nobody.
  if (value == _value) return;
  _value = value;
  if (_onStep) _onStep();
}

}  // namespace kivo
