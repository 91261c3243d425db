#include "kit/animated_value.h"

#include <QVariantAnimation>

namespace kivo {

AnimatedValue::AnimatedValue(Motion motion, std::function<void()> onStep, double initial)
    : _motion(std::move(motion)), _onStep(std::move(onStep)), _value(initial), _target(initial) {}

AnimatedValue::~AnimatedValue() = default;

bool AnimatedValue::running() const {
  return _animation && _animation->state() == QAbstractAnimation::Running;
}

void AnimatedValue::animateTo(double target) {
  if (target == _target && (running() || _value == target)) return;
  const int duration = Motions::scaled(_motion.ms);
  if (duration <= 0) {
    jumpTo(target);
    return;
  }
  _target = target;
  if (!_animation) {
    _animation = std::make_unique<QVariantAnimation>();
    QObject::connect(_animation.get(), &QVariantAnimation::valueChanged,
                     [this](const QVariant& value) { _step(value.toDouble()); });
  }
  _animation->stop();
  _animation->setDuration(duration);
  _animation->setEasingCurve(_motion.curve);
  _animation->setStartValue(_value);
  _animation->setEndValue(target);
  _animation->start();
}

void AnimatedValue::jumpTo(double target) {
  if (_animation) _animation->stop();
  _target = target;
  _step(target);
}

void AnimatedValue::_step(double value) {
  if (value == _value) return;
  _value = value;
  if (_onStep) _onStep();
}

}  // namespace kivo
