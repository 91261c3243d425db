/*
 * Draws the button from a cross-fading label and three separately eased colours: fill, border and
 * ink. The constructor, set() and onStateChanged() all lead to _restyle(), which chooses the
 * target colours from _solid, _color and hovered(). The animated members then call update() as
 * they step, and paintEvent() draws whatever values they hold at that moment.
 */
#include "kit/big_button.h"

#include <QPainter>

#include "kit/card_painter.h"
#include "theme/kv.h"

namespace kivo {

namespace {
constexpr qreal radius = 26;
constexpr qreal borderWidth = 1.2;
TextStyle labelStyle() {
  return Kv::body(15.5).withWeight(600);
}
}  // namespace

BigButton::BigButton(QString label, std::function<void()> onTap, bool solid, QColor color,
                     QWidget* parent)
    : Tap(parent),
      _solid(solid),
      _color(color),
      _label(
          {220, Motions::linear()}, [this] { update(); }, label),
      _fill(Motions::quick(), [this] { update(); }),
      _border(Motions::quick(), [this] { update(); }),
      _ink(Motions::quick(), [this] { update(); }) {
  setFixedHeight(fixedHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setLabel(label);
  setOnTap(std::move(onTap));
  _restyle();
  // _restyle() starts blends from transparent; jumping to their targets shows a new button in its
  // final colours at once.
  _fill.jumpTo(_fill.target());
  _border.jumpTo(_border.target());
  _ink.jumpTo(_ink.target());
}

void BigButton::set(const QString& label, std::function<void()> onTap, bool solid,
                    const QColor& color) {
  _solid = solid;
  _color = color;
  // The first label shows at once; only changes cross-fade.
  if (_label.text().isEmpty()) {
    _label.jumpTo(label);
    // The label's jump reports no step when its fade already stands at 1, so the repaint is
    // requested here.
    update();
  } else {
    _label.setText(label);
  }
  setLabel(label);
  setOnTap(std::move(onTap));
  // Has to follow the new _solid and _color, which it reads.
  _restyle();
}

QSize BigButton::sizeHint() const {
  return {240, fixedHeight};
}

void BigButton::onStateChanged() {
  _restyle();
}

void BigButton::_restyle() {
  const bool hover = hovered();
  if (_solid) {
    _fill.animateTo(hover ? QColor(Qt::white) : _color);
    _border.animateTo(Qt::transparent);
    _ink.animateTo(Kv::bg);
  } else {
    _fill.animateTo(hover ? Kv::alpha(_color, 0.1) : QColor(Qt::transparent));
    // Hover brings the border's alpha from 0.6 to 1.0, along with the faint fill.
    _border.animateTo(Kv::alpha(_color, hover ? 1.0 : 0.6));
    _ink.animateTo(_color);
  }
}

void BigButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  CardPainter{_fill.value(), _border.value(), radius, borderWidth}.paint(painter, QRectF(rect()));
  painter.setFont(labelStyle().font);
  _label.paint(painter, QRectF(rect()), Qt::AlignCenter, _ink.value());
}

}  // namespace kivo
