#pragma once

#include <QColor>
#include <QMargins>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace kivo {

// A soft drop shadow of a rounded box: colour, offset and blur radius as designers give
// them. The blurred picture is made once per shape and kept.
struct Shadow {
  QColor color;
  QPointF offset;
  qreal blur = 0;

  // How far the visible shadow reaches beyond the blur's centre line.
  qreal reach() const;
  // Room the shadow needs beyond the box on each side, offset included.
  QMargins margins() const;
  void paint(QPainter& painter, const QRectF& box, qreal radius) const;
};

}  // namespace kivo
