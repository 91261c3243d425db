#include "kit/card_painter.h"

#include <QPainter>
#include <algorithm>

namespace kivo {

void CardPainter::paint(QPainter& painter, const QRectF& box) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The outline lies inside the box, so the card never grows past it.
  const qreal inset = width / 2;
  painter.setPen(outline.alpha() > 0 ? QPen(outline, width) : QPen(Qt::NoPen));
  painter.setBrush(fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
  const qreal r = std::max<qreal>(0, radius - inset);
  painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), r, r);
  painter.restore();
}

}  // namespace kivo
