#include "kit/struck.h"

#include <QPainter>

#include "kit/accessible_factory.h"
#include "kit/accessible_words.h"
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
  installAccessible<Struck, AccessibleWords<Struck, QAccessible::StaticText, &Struck::spoken>>();
  _child->setParent(this);
  _child->hide();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(child->sizePolicy());
  connect(_child, &Text::changed, this, [this] {
    updateGeometry();
    update();
  });
  // Its child is never shown, so its words are this control's.
  connect(_child, &Text::changed, this, [this, words = _child->spoken()]() mutable {
    if (_child->spoken() == words) return;
    words = _child->spoken();
    announce(this, QAccessible::NameChanged);
  });
  _apply();
}

void Struck::setStruck(bool struck) {
  _strike.animateTo(struck ? 1.0 : 0.0);
}

QString Struck::spoken() const {
  return _child->spoken();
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
  painter.translate(box.topLeft());
  StrikePainter{progress()}.paint(painter, box.size());
}

void Struck::_apply() {
  _child->setOpacity(1.0 - dimming * _strike.value());
  update();
}

}  // namespace kivo
