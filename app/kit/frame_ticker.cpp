/*
 * Reports the elapsed time on each animation frame through an animation that has no end of its own
 * and so runs until it is stopped.
 */
#include "kit/frame_ticker.h"

#include <QAbstractAnimation>

#include "kit/motion.h"

namespace kivo {

// An endless animation: Qt's animation timer calls it every frame while it runs.
class FrameTicker::Driver : public QAbstractAnimation {
 public:
  explicit Driver(OnFrame onFrame) : _onFrame(std::move(onFrame)) {}

  int duration() const override { return -1; }

 protected:
  void updateCurrentTime(int ms) override {
    // At a slowdown of 4, 1000 ms on the clock are reported as 250. At 0 the call is skipped,
    // which also keeps the division valid.
    const double slowdown = Motions::slowdown();
    if (_onFrame && slowdown > 0)
      _onFrame(std::chrono::milliseconds(static_cast<long long>(ms / slowdown)));
  }

 private:
  OnFrame _onFrame;
};

FrameTicker::FrameTicker(OnFrame onFrame) : _driver(std::make_unique<Driver>(std::move(onFrame))) {}

FrameTicker::~FrameTicker() = default;

void FrameTicker::start() {
  // A start while running is ignored, so the elapsed time is not reset.
  if (Motions::enabled() && !running()) _driver->start();
}

void FrameTicker::stop() {
  _driver->stop();
}

bool FrameTicker::running() const {
  return _driver->state() == QAbstractAnimation::Running;
}

}  // namespace kivo
