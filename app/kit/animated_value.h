#pragma once

#include <functional>
#include <memory>

#include "kit/motion.h"

class QVariantAnimation;

namespace kivo {

// A number that eases to each new target from wherever it is, over its motion. At rest it
// holds no running animation and costs nothing; `onStep` runs on every change of the value
// (typically the owner's update()).
class AnimatedValue {
 public:
  AnimatedValue(Motion motion, std::function<void()> onStep, double initial = 0.0);
  ~AnimatedValue();
  AnimatedValue(const AnimatedValue&) = delete;
  AnimatedValue& operator=(const AnimatedValue&) = delete;

  double value() const { return _value; }
  double target() const { return _target; }
  bool running() const;

  // Eases from the present value; jumps when animations are off.
  void animateTo(double target);
  void jumpTo(double target);
  void setMotion(Motion motion) { _motion = std::move(motion); }

 private:
  void _step(double value);
  void _retire();

  Motion _motion;
  std::function<void()> _onStep;
  double _value;
  double _target;
  std::unique_ptr<QVariantAnimation> _animation;  // only while running
};

}  // namespace kivo
