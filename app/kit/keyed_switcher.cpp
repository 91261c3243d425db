/*
 * Swaps one child widget for another and animates the change with two still pictures. setChild
 * takes the old picture, deletes the old child, lays out the new one, takes its picture and hides
 * it. While the progress runs, paintEvent draws both pictures; at 1 they are dropped and the real
 * child is shown.
 */
#include "kit/keyed_switcher.h"

#include <QPainter>
#include <QVBoxLayout>

#include "kit/snapshot.h"

namespace kivo {

KeyedSwitcher::KeyedSwitcher(Transition transition, QWidget* parent)
    : QWidget(parent),
      _transition(std::move(transition)),
      _progress(
          {_transition.motion.ms, Motions::linear()},
          [this] {
            update();
            if (_progress.value() >= 1.0) _finish();
          },
          1.0) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void KeyedSwitcher::setChild(const QString& key, QWidget* child) {
  // There must be an old child to leave, a different key and a visible switcher; otherwise the
  // swap is immediate.
  const bool animate = _child && key != _key && isVisible() && Motions::enabled();
  // Taken before the old child is deleted below, as nothing could be drawn of it afterwards.
  if (animate) _leaving = Snapshot::bare(*this);
  if (_child) {
    layout()->removeWidget(_child);
    delete _child;
  }
  _key = key;
  _child = child;
  if (!child) return;
  QSizePolicy policy = child->sizePolicy();
  // The child is hidden during the transition; without this the layout would give up its room and
  // the size would jump.
  policy.setRetainSizeWhenHidden(true);
  child->setSizePolicy(policy);
  layout()->addWidget(child);
  if (!animate) {
    _leaving = {};
    _progress.jumpTo(1.0);
    child->show();
    return;
  }
  // Lays the child out now, so its picture is taken at its final size.
  layout()->activate();
  _entering = Snapshot::bare(*child);
  child->hide();
  _progress.jumpTo(0.0);
  _progress.animateTo(1.0);
}

void KeyedSwitcher::_finish() {
  _leaving = {};
  _entering = {};
  if (_child) _child->show();
}

void KeyedSwitcher::paintEvent(QPaintEvent*) {
  if (_progress.value() >= 1.0 || (_leaving.isNull() && _entering.isNull())) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Progress itself is linear and the curve is applied here, once for both pictures: at t = 0.25
  // the old one is drawn at 0.75 and the new one at 0.25.
  const double t = _transition.motion.curve.valueForProgress(_progress.value());
  _paintPicture(painter, _leaving, 1.0 - t);
  _paintPicture(painter, _entering, t);
}

// Draws a picture at step `t` of its entry (0 hidden, 1 in place).
void KeyedSwitcher::_paintPicture(QPainter& painter, const QPixmap& picture, double t) const {
  if (picture.isNull() || t <= 0) return;
  const QSizeF size = picture.deviceIndependentSize();
  painter.save();
  painter.setOpacity(t);
  switch (_transition.entry) {
    case Entry::fade:
      break;
    case Entry::slideUp:
      // With amount 0.1, height 200 and t = 0.25, the picture sits 15 below its place.
      painter.translate(0, _transition.amount * size.height() * (1.0 - t));
      break;
    case Entry::grow: {
      // With amount 0.8, t = 0.5 gives a scale of 0.9; the translations around it keep the centre
      // fixed.
      const qreal scale = _transition.amount + (1.0 - _transition.amount) * t;
      painter.translate(size.width() / 2, size.height() / 2);
      painter.scale(scale, scale);
      painter.translate(-size.width() / 2, -size.height() / 2);
      break;
    }
  }
  painter.drawPixmap(QPointF(0, 0), picture);
  painter.restore();
}

}  // namespace kivo
