/*
 * Runs a round icon button and the life of its hover tip. Entering starts a single-shot timer
 * whose timeout shows the tip; leaving, hiding, tapping and destruction all go through _leave,
 * which stops the timer and removes the tip. The hover colours animate separately, through
 * onStateChanged.
 */
#include "kit/icon_btn.h"

#include <QPainter>
#include <QTimer>

#include "kit/glyph.h"
#include "kit/tip_box.h"
#include "theme/kv.h"

namespace kivo {

namespace {
const Motion hoverMotion{220, Motions::linear()};
}

IconBtn::IconBtn(QString icon, std::function<void()> onTap, QString label, bool tip,
                 QWidget* parent)
    : Tap(parent),
      _icon(std::move(icon)),
      _label(std::move(label)),
      _tipOnHover(tip),
      _fill(
          hoverMotion, [this] { update(); }, Qt::transparent),
      _border(
          hoverMotion, [this] { update(); }, Kv::line) {
  setFixedSize(side, side);
  setLabel(_label);
  // Tapping hides the tip before the action runs.
  setOnTap([this, onTap = std::move(onTap)] {
    _leave();
    if (onTap) onTap();
  });
}

IconBtn::~IconBtn() {
  // The tip belongs to the overlay, not to this button, so it would outlive the button if it were
  // not removed here.
  _leave();
}

void IconBtn::setIcon(const QString& icon) {
  _icon = icon;
  update();
}

bool IconBtn::tipPending() const {
  return _timer && _timer->isActive();
}

void IconBtn::onStateChanged() {
  _fill.animateTo(hovered() ? Kv::raised : QColor(Qt::transparent));
  _border.animateTo(hovered() ? Kv::muted : Kv::line);
}

void IconBtn::enterEvent(QEnterEvent* event) {
  Tap::enterEvent(event);
  _enter();
}

void IconBtn::leaveEvent(QEvent* event) {
  Tap::leaveEvent(event);
  _leave();
}

void IconBtn::hideEvent(QHideEvent* event) {
  Tap::hideEvent(event);
  _leave();
}

void IconBtn::_enter() {
  if (!_tipOnHover) return;
  if (!_timer) {
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _timer->setTimerType(Qt::PreciseTimer);
    _timer->setInterval(tipDelayMs);
    connect(_timer, &QTimer::timeout, this, &IconBtn::_showTip);
  }
  // Starting a running timer begins the delay anew, so it counts from the latest entry.
  _timer->start();
}

void IconBtn::_leave() {
  if (_timer) _timer->stop();
  if (!_tipBox) return;
  // Hiding the window hides this button while Qt walks the overlay's children, the tip among
  // them: the tip goes at once from the screen, and from the list on the next turn.
  _tipBox->hide();
  _tipBox->deleteLater();
  // Cleared now because deletion waits for the event loop; otherwise _showTip could still find the
  // old tip and show no new one.
  _tipBox.clear();
}

void IconBtn::_showTip() {
  if (!isVisible() || _tipBox) return;
  _tipBox = TipBox::show(*this, _label);
}

void IconBtn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a unit in on each side keeps the 1-unit outline, centred on its path, inside the widget.
  const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(_border.value(), 1.0));
  painter.setBrush(_fill.value());
  painter.drawEllipse(circle);
  // The offset centres the icon, (38 - 18) / 2 = 10, and has to follow any change of `side`.
  Glyph::paint(painter, _icon, QRectF(QPointF(10, 10), QSizeF(18, 18)), Kv::ink);
}

}  // namespace kivo
