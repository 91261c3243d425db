#include "kit/rotated_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "kit/accessible_factory.h"
#include "kit/accessible_words.h"

namespace kivo {

RotatedText::RotatedText(QString text, TextStyle style, Reading reading, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _style(std::move(style)), _reading(reading) {
  installAccessible<RotatedText,
                    AccessibleWords<RotatedText, QAccessible::StaticText, &RotatedText::text>>();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RotatedText::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  updateGeometry();
  update();
  announce(this, QAccessible::NameChanged);
}

// The text's length becomes the height, its line height the width.
QSize RotatedText::sizeHint() const {
  const QFontMetricsF metrics(_style.font);
  return {static_cast<int>(std::ceil(metrics.height())),
          static_cast<int>(std::ceil(metrics.horizontalAdvance(_text)))};
}

void RotatedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(_style.font);
  painter.setPen(_style.color);
  if (_reading == Reading::upwards) {
    painter.translate(0, height());
    painter.rotate(-90);
  } else {
    painter.translate(width(), 0);
    painter.rotate(90);
  }
  // In the turned frame the widget's height is the line's length.
  painter.drawText(QRectF(0, 0, height(), width()), Qt::AlignCenter, _text);
}

}  // namespace kivo
