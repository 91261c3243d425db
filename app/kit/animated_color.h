#pragma once

#include <QColor>

#include "kit/animated_value.h"

namespace kivo {

// A colour that blends to each new target from the colour it shows now.
class AnimatedColor {
 public:
  AnimatedColor(Motion motion, std::function<void()> onStep, QColor initial = Qt::transparent);

  QColor value() const;
  QColor target() const { return _to; }
  bool running() const { return _progress.running(); }

  void animateTo(const QColor& color);
  void jumpTo(const QColor& color);

  // Straight blend of each channel, alpha included.
  static QColor mix(const QColor& from, const QColor& to, double t);

 private:
  std::function<void()> _onStep;
  QColor _from;
  QColor _to;
  AnimatedValue _progress;
};

}  // namespace kivo
