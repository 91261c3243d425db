/*
 * Draws a line of text that acts as a button, measured and painted with the same font from
 * linkStyle() so that the fixed size fits the words. Hovering changes only the pen and adds the
 * underline, never the size.
 */
#include "screens/number/link_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "theme/kv.h"

namespace kivo {

namespace {
constexpr qreal padY = 6;  // a little room above and below
constexpr qreal underlineGap = 2;
TextStyle linkStyle() {
  return Kv::body(13).withWeight(600);
}
}  // namespace

LinkText::LinkText(QString label, std::function<void()> onTap, QColor color, QWidget* parent)
    : Tap(parent), _text(std::move(label)), _color(std::move(color)) {
  setLabel(_text);
  setOnTap(std::move(onTap));
  // Needs _text in place first, since sizeHint() measures it. The size is taken once, and the text
  // has no setter.
  setFixedSize(sizeHint());
}

QSize LinkText::sizeHint() const {
  const QFontMetricsF metrics(linkStyle().font);
  // Rounded up, because a cut fraction could clip the last letter: an advance of 61.2 gives a
  // width of 62.
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(_text))),
          static_cast<int>(std::ceil(metrics.height() + 2 * padY))};
}

void LinkText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TextStyle style = linkStyle();
  const QFontMetricsF metrics(style.font);
  painter.setFont(style.font);
  painter.setPen(hovered() ? Kv::ink : _color);
  const qreal baseline = padY + metrics.ascent();
  painter.drawText(QPointF(0, baseline), _text);
  if (hovered()) {
    const qreal y = baseline + underlineGap + 0.5;
    painter.setPen(QPen(Kv::rose, 1.0));
    painter.drawLine(QPointF(0, y), QPointF(metrics.horizontalAdvance(_text), y));
  }
}

}  // namespace kivo
