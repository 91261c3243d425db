#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kivo {

// The card look shared by every surface of the client: a fill, an outline drawn inside the
// box, and rounded corners.
struct CardPainter {
  QColor fill;
  QColor outline;
  qreal radius = 0;
  qreal width = 1.0;  // of the outline

  void paint(QPainter& painter, const QRectF& box) const;
};

}  // namespace kivo
