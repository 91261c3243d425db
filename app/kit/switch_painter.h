#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kivo {

// Draws the on/off switch from its animated values.
struct SwitchPainter {
  static constexpr qreal width = 46;
  static constexpr qreal height = 28;
  static constexpr qreal knob = 20;

  QColor track;
  QColor border;
  QColor knobFill;
  double position = 0;  // 0 knob at the left (off), 1 at the right (on)
  bool locked = false;
  QColor lockColor;

  void paint(QPainter& painter, const QPointF& topLeft) const;
  // Where the knob is drawn.
  QRectF knobRect(const QPointF& topLeft) const;
};

}  // namespace kivo
