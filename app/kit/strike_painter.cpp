/*
 * Strokes the first part of a slanted line whose ends follow from the text's size.
 */
#include "kit/strike_painter.h"

#include <QPainter>

#include "theme/kv.h"

namespace kivo {

void StrikePainter::paint(QPainter& painter, const QSizeF& size) const {
  if (progress <= 0) return;
  const qreal w = size.width(), h = size.height();
  // For 100 × 20 the whole line runs from (-4, 13.8) to (104, 8.6).
  const QPointF a(-4, 0.56 * h + 0.026 * w);
  const QPointF b(w + 4, 0.56 * h - 0.026 * w);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Kv::rose, 2.4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(a, a + progress * (b - a));
  painter.restore();
}

}  // namespace kivo
