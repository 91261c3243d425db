/*
 * Paints the switch from back to front: the track, the knob, then the lock centred on the knob
 * when `locked` is set.
 */
#include "kit/switch_painter.h"

#include <QPainter>

#include "kit/card_painter.h"
#include "kit/glyph.h"

namespace kivo {

namespace {
constexpr qreal inset = 4;  // knob inset from the track's edge, 3 inside a 1-pixel border
constexpr qreal lockSize = 11;
}  // namespace

// The knob travels 46 - 8 - 20 = 18 pixels: its left edge goes from 4 to 22, which leaves 4 at the
// right end too.
QRectF SwitchPainter::knobRect(const QPointF& topLeft) const {
  const qreal travel = width - 2 * inset - knob;
  return {topLeft + QPointF(inset + travel * position, (height - knob) / 2), QSizeF(knob, knob)};
}

void SwitchPainter::paint(QPainter& painter, const QPointF& topLeft) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track(topLeft, QSizeF(width, height));
  // The local `track` rectangle hides the colour of that name, hence `this->`.
  CardPainter{this->track, border, height / 2}.paint(painter, track);
  const QRectF knobBox = knobRect(topLeft);
  painter.setPen(Qt::NoPen);
  painter.setBrush(knobFill);
  painter.drawEllipse(knobBox);
  if (locked) {
    const QRectF lock(knobBox.center() - QPointF(lockSize / 2, lockSize / 2),
                      QSizeF(lockSize, lockSize));
    Glyph::paint(painter, QStringLiteral("lock"), lock, lockColor);
  }
  painter.restore();
}

}  // namespace kivo
