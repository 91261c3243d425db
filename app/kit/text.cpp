/*
 * Measures and draws a text, either as one elided line or as wrapped lines. Wrapped text is laid
 * out by the same helper for `heightForWidth` and for painting, so the height asked for matches
 * what is drawn. Setters that can alter the size go through `_changed`, the others only repaint;
 * both emit `changed`, so that a control which paints this text itself can follow. The spoken form
 * is worked out separately and never affects the drawing.
 */
#include "kit/text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "kit/accessible_factory.h"
#include "kit/accessible_text.h"

namespace kivo {

namespace {

// Lays `text` out in lines of `width`, each `lineHeight` high; returns the lines' count.
int layOut(QTextLayout& layout, qreal width, qreal lineHeight) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int count = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // Centre the glyphs in their line box, as designers' line heights do.
    const qreal lead = (lineHeight - (line.ascent() + line.descent())) / 2;
    // With a line height of 24 and glyphs 19 high the lead is 2.5, so the second line starts at
    // 26.5.
    line.setPosition(QPointF(0, count * lineHeight + lead));
    ++count;
  }
  layout.endLayout();
  return count;
}

}  // namespace

Text::Text(QString text, TextStyle style, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _style(std::move(style)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFont(_style.font);
  AccessibleText::install();
}

QString Text::spoken() const {
  return _digits ? digitsSpoken(_text) : _text;
}

// "12 3" becomes "1 2, 3", and `at` holds 0, 2, 3, 5, 6: the space maps to the comma, the last
// entry to the end.
QString Text::digitsSpoken(const QString& text, QList<qsizetype>* at) {
  QString spoken;
  if (at) at->fill(0, text.size() + 1);
  for (qsizetype i = 0; i < text.size();) {
    // A space between groups stands where their ", " will.
    if (text[i] == QLatin1Char(' ')) {
      if (at) (*at)[i] = spoken.size();
      ++i;
      continue;
    }
    qsizetype end = text.indexOf(QLatin1Char(' '), i);
    if (end < 0) end = text.size();
    // Added only before a later group, so leading or repeated spaces make no extra commas.
    if (!spoken.isEmpty()) spoken += QStringLiteral(", ");
    // The first character decides for its whole group: "1a" is read "1 a", while "a1" stays whole.
    const bool digits = text[i].isDigit();
    for (qsizetype k = i; k < end; ++k) {
      if (digits && k > i) spoken += QLatin1Char(' ');
      if (at) (*at)[k] = spoken.size();
      spoken += text[k];
    }
    i = end;
  }
  if (at) (*at)[text.size()] = spoken.size();
  return spoken;
}

void Text::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  _changed();
  announce(this, QAccessible::NameChanged);
}

void Text::setStyle(const TextStyle& style) {
  _style = style;
  setFont(_style.font);
  _changed();
}

void Text::setColor(const QColor& color) {
  if (color == _style.color) return;
  _style.color = color;
  // Colour can't change the size, so no new layout is asked for.
  update();
  emit changed();
}

void Text::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  update();
  emit changed();
}

void Text::setWrap(bool wrap) {
  _wrap = wrap;
  // A fixed height would cap wrapped lines at the one-line size hint.
  QSizePolicy policy(QSizePolicy::Preferred, wrap ? QSizePolicy::Minimum : QSizePolicy::Fixed);
  policy.setHeightForWidth(wrap);
  setSizePolicy(policy);
  _changed();
}

void Text::setOpacity(qreal opacity) {
  // Stops a repeated value from sending `changed` again to whoever paints this text.
  if (opacity == _opacity) return;
  _opacity = opacity;
  update();
  emit changed();
}

void Text::_changed() {
  updateGeometry();
  update();
  emit changed();
}

qreal Text::_lineHeight() const {
  const QFontMetricsF metrics(_style.font);
  // The style's height is a multiple of the font's pixel size: 1.5 at 16 pixels gives 24.
  // `QFontInfo` gives pixels even for a font set in points.
  if (_style.height) return *_style.height * QFontInfo(_style.font).pixelSize();
  return metrics.ascent() + metrics.descent();
}

QSize Text::sizeHint() const {
  const QFontMetricsF metrics(_style.font);
  // Rounded up, as a width cut from 100.2 to 100 would be too narrow and elide the text.
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(_text))),
          static_cast<int>(std::ceil(_lineHeight()))};
}

// Lines may be cut (one line) or wrapped, so any width will do.
QSize Text::minimumSizeHint() const {
  return {0, sizeHint().height()};
}

int Text::heightForWidth(int width) const {
  if (!_wrap) return sizeHint().height();
  QTextLayout layout(_text, _style.font);
  // Rounded once, after multiplying: three lines of 22.4 make 67.2, so 68.
  return static_cast<int>(std::ceil(layOut(layout, width, _lineHeight()) * _lineHeight()));
}

void Text::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintText(painter, QRectF(rect()));
}

void Text::paintText(QPainter& painter, const QRectF& box) const {
  painter.save();
  // Multiplied so that a fade already set on the painter still counts: 0.5 with 0.55 gives 0.275.
  painter.setOpacity(painter.opacity() * _opacity);
  painter.setFont(_style.font);
  painter.setPen(_style.color);
  if (!_wrap) {
    const QFontMetricsF metrics(_style.font);
    const QString shown = metrics.elidedText(_text, Qt::ElideRight, box.width());
    painter.drawText(box, static_cast<int>(_alignment), shown);
    painter.restore();
    return;
  }
  QTextLayout layout(_text, _style.font);
  const qreal lineHeight = _lineHeight();
  layOut(layout, box.width(), lineHeight);
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    // Each wrapped line is aligned by its own width: 150 in a box of 200 starts at 25 when
    // centred, at 50 when right-aligned. Vertical alignment has no effect here; lines start at the
    // box's top.
    qreal x = 0;
    if (_alignment & Qt::AlignHCenter) x = (box.width() - line.naturalTextWidth()) / 2;
    if (_alignment & Qt::AlignRight) x = box.width() - line.naturalTextWidth();
    // `draw` adds the position set in `layOut`, so only the box's corner and `x` are passed.
    line.draw(&painter, box.topLeft() + QPointF(x, 0));
  }
  painter.restore();
}

}  // namespace kivo
