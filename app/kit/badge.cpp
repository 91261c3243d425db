/*
 * Draws a short label in an outlined, rounded box. The static sizeFor and paint do the work and
 * need no widget; the widget fixes its size once, at construction, and hands its own fields to the
 * same paint.
 */
#include "kit/badge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "kit/accessible_factory.h"
#include "kit/accessible_words.h"
#include "kit/card_painter.h"
#include "theme/kv.h"

namespace kivo {

namespace {
constexpr qreal padX = 8;
constexpr qreal badgeHeight = 21;
constexpr qreal radius = 7;
}  // namespace

Badge::Badge(QString text, QColor color, qreal outlineAlpha, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _color(color), _outlineAlpha(outlineAlpha) {
  installAccessible<Badge, AccessibleWords<Badge, QAccessible::StaticText, &Badge::text>>();
  // A press on the badge goes to the widget beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

QSizeF Badge::sizeFor(const QString& text) {
  // Letter spacing also follows the last letter; the box leaves it out.
  const TextStyle style = Kv::cap();
  const qreal width =
      QFontMetricsF(style.font).horizontalAdvance(text) - style.font.letterSpacing();
  // Whole pixels, rounded up: a text 30.2 wide gives 30.2 + 16 = 46.2, so a box of 47 by 21, which
  // toSize() then keeps as it is.
  return {std::ceil(width + 2 * padX), badgeHeight};
}

QSize Badge::sizeHint() const {
  return sizeFor(_text).toSize();
}

void Badge::paint(QPainter& painter, QPointF at, const QString& text, const QColor& color,
                  qreal outlineAlpha) {
  const QRectF box(at, sizeFor(text));
  CardPainter{Qt::transparent, Kv::alpha(color, outlineAlpha), radius}.paint(painter, box);
  const TextStyle style = Kv::cap(color);
  painter.save();
  painter.setFont(style.font);
  painter.setPen(color);
  painter.drawText(box.adjusted(padX, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
  painter.restore();
}

void Badge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QPointF(0, 0), _text, _color, _outlineAlpha);
}

}  // namespace kivo
