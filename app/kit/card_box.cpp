/*
 * Paints a rounded card behind child widgets from an animated fill and outline, whose steps call
 * update(); look() returns the colours of the moment, which may be half blended.
 */
#include "kit/card_box.h"

#include <QPainter>

#include "theme/kv.h"

namespace kivo {

CardBox::CardBox(qreal radius, QWidget* parent)
    : QWidget(parent),
      _radius(radius),
      _fill(
          Motions::quick(), [this] { update(); }, Kv::card),
      _outline(
          Motions::quick(), [this] { update(); }, Kv::line) {}

// The first colour shows at once; later ones blend.
void CardBox::setFill(const QColor& fill) {
  // isVisible() is also false while a parent is hidden, so changes made then do not blend either.
  if (isVisible()) {
    _fill.animateTo(fill);
  } else {
    _fill.jumpTo(fill);
  }
}

void CardBox::setOutline(const QColor& outline, qreal width) {
  // The width is not eased; the next paint uses it in full.
  _width = width;
  if (isVisible()) {
    _outline.animateTo(outline);
  } else {
    _outline.jumpTo(outline);
  }
}

CardPainter CardBox::look() const {
  return {_fill.value(), _outline.value(), _radius, _width};
}

void CardBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  look().paint(painter, QRectF(rect()));
}

}  // namespace kivo
