/*
 * One animated value drives both the opacity of a hidden Text and the length of the line painted
 * over it, and the Text's changed signal brings a new layout and repaint here.
 */
#include "kit/struck.h"

#include <QPainter>

#include "kit/strike_painter.h"
#include "kit/text.h"

namespace kivo {

namespace {
constexpr qreal dimming = 0.45;
}

Struck::Struck(Text* child, bool struck, QWidget* parent)
    : QWidget(parent),
      _child(child),
      _strike(
          Motions::slow(), [this] { _apply(); }, struck ? 1.0 : 0.0) {
  _child->setParent(this);
  _child->hide();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(child->sizePolicy());
  connect(_child, &Text::changed, this, [this] {
    updateGeometry();
    update();
  });
  // Gives the child its starting opacity: 0.55 when struck from the start, otherwise 1.
  _apply();
}

void Struck::setStruck(bool struck) {
  _strike.animateTo(struck ? 1.0 : 0.0);
}

QRectF Struck::textBox() const {
  return QRectF(rect()).adjusted(overhang, 0, -overhang, 0);
}

QSize Struck::sizeHint() const {
  return _child->sizeHint() + QSize(2 * overhang, 0);
}

QSize Struck::minimumSizeHint() const {
  return _child->minimumSizeHint() + QSize(2 * overhang, 0);
}

void Struck::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF box = textBox();
  _child->paintText(painter, box);
  // The line starts 4 pixels left of its origin, which from here is the control's own left edge.
  painter.translate(box.topLeft());
  StrikePainter{progress()}.paint(painter, box.size());
}

void Struck::_apply() {
  _child->setOpacity(1.0 - dimming * _strike.value());
  update();
}

}  // namespace kivo
