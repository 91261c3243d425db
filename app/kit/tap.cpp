#include "kit/tap.h"

#include <QAccessible>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "kit/accessible_tap.h"
#include "kit/card_painter.h"
#include "theme/kv.h"

namespace kivo {

namespace {
constexpr double pressedScale = 0.97;
}

// Draws the widget and its children scaled about the centre. The painter's transform does
// the scaling, so text and vectors are drawn again at the new size and stay crisp.
class Tap::ScaleEffect : public QGraphicsEffect {
 public:
  explicit ScaleEffect(const Tap& tap) : _tap(tap) {}

 protected:
  void draw(QPainter* painter) override {
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    const double scale = _tap.scale();
    painter->save();
    painter->translate(centre);
    painter->scale(scale, scale);
    painter->translate(-centre);
    drawSource(painter);
    painter->restore();
  }

 private:
  const Tap& _tap;
};

// The keyboard focus, drawn above the control's content.
class Tap::FocusRing : public QWidget {
 public:
  explicit FocusRing(Tap& tap) : QWidget(&tap), _tap(tap) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(tap.rect());
    raise();
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    CardPainter{Qt::transparent, Kv::alpha(Kv::mint, 0.9), _tap.focusRadius(), 2.0}.paint(
        painter, QRectF(rect()));
  }

 private:
  Tap& _tap;
};

Tap::Tap(QWidget* parent) : Tap({}, {}, {}, parent) {}

Tap::Tap(std::function<void()> onTap, Painter painter, const QString& label, QWidget* parent)
    : QWidget(parent),
      _painter(std::move(painter)),
      _scale(
          Motions::quick(), [this] { _applyScale(); }, 1.0) {
  AccessibleTap::install();
  setLabel(label);
  setOnTap(std::move(onTap));
}

Tap::~Tap() = default;

void Tap::setOnTap(std::function<void()> onTap) {
  const bool was = tappable();
  _onTap = std::move(onTap);
  setCursor(tappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(tappable() ? Qt::TabFocus : Qt::NoFocus);
  if (was == tappable()) return;
  if (!tappable()) _down = false;
  _scale.animateTo(_down ? pressedScale : 1.0);
  onStateChanged();
  emit stateChanged();
  update();
}

void Tap::setPainter(Painter painter) {
  _painter = std::move(painter);
  update();
}

void Tap::_setState(bool hover, bool down) {
  if (hover == _hover && down == _down) return;
  _hover = hover;
  _down = down;
  _scale.animateTo(_down ? pressedScale : 1.0);
  onStateChanged();
  emit stateChanged();
  update();
}

void Tap::_applyScale() {
  const bool scaled = _scale.value() != 1.0;
  if (scaled && !_effect) {
    _effect = new ScaleEffect(*this);
    setGraphicsEffect(_effect);
  } else if (!scaled && _effect) {
    setGraphicsEffect(nullptr);  // deletes it
    _effect = nullptr;
  }
  if (_effect) _effect->update();
  update();
}

void Tap::enterEvent(QEnterEvent*) {
  _setState(true, _down);
}

void Tap::leaveEvent(QEvent*) {
  _setState(false, false);
}

void Tap::mousePressEvent(QMouseEvent* event) {
  if (!tappable() || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  _setState(true, true);
}

// While pressed the mouse is grabbed and no leave arrives; leaving the area cancels the tap.
void Tap::mouseMoveEvent(QMouseEvent* event) {
  if (_down && !rect().contains(event->position().toPoint())) _setState(false, false);
}

void Tap::mouseReleaseEvent(QMouseEvent* event) {
  if (!_down || event->button() != Qt::LeftButton) return;
  _setState(rect().contains(event->position().toPoint()), false);
  if (!_hover || !tappable()) return;
  // The callback may delete this control (a screen closing from its own button): call a
  // copy and touch nothing afterwards.
  const auto onTap = _onTap;
  onTap();
}

void Tap::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (!tappable() || event->isAutoRepeat() ||
      (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)) {
    QWidget::keyPressEvent(event);
    return;
  }
  press();
}

void Tap::press() {
  if (!tappable()) return;
  const auto onTap = _onTap;  // may delete this control
  onTap();
}

// Only the keyboard's focus is shown: a click gives none. Focus given back (a sheet closing,
// the window coming back) shows the ring again where the keyboard had put it.
void Tap::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) _keyboardFocus = true;
  if (reason == Qt::MouseFocusReason) _keyboardFocus = false;
  if (!_ring && _keyboardFocus) _ring = new FocusRing(*this);
}

void Tap::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  delete _ring;
  _ring = nullptr;
}

void Tap::paintEvent(QPaintEvent*) {
  if (!_painter) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  _painter(painter, *this);
}

}  // namespace kivo
