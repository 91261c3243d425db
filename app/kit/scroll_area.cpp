/*
 * Makes the wheel and the keys glide by sending their moves through one animated position, whose
 * callback writes the rounded value into the vertical bar. At rest the bar's own value counts,
 * since it can also move without the animation; during a glide the target counts instead. Touchpad
 * pixels and a press on the bar's handle end a glide by jumping.
 */
#include "kit/scroll_area.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kivo {

ScrollArea::ScrollArea(QWidget* parent)
    : QScrollArea(parent), _position(Motions::quick(), [this] {
        verticalScrollBar()->setValue(static_cast<int>(std::lround(_position.value())));
      }) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; border: none; }"
      "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0 2px 0; }"
      "QScrollBar::handle:vertical { background: rgba(233, 242, 230, 0.16); border-radius: 3px;"
      " min-height: 32px; }"
      "QScrollBar::handle:vertical:hover { background: rgba(233, 242, 230, 0.3); }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
  // Someone dragging the bar takes over from a glide.
  connect(verticalScrollBar(), &QScrollBar::sliderPressed, this,
          [this] { _position.jumpTo(verticalScrollBar()->value()); });
}

int ScrollArea::destination() const {
  return _position.running() ? static_cast<int>(std::lround(_position.target()))
                             : verticalScrollBar()->value();
}

// Adding to the destination lets quick notches sum up: two of 96 pixels from rest at 0 aim for
// 192, even if the bar has only reached 40.
void ScrollArea::glideBy(int pixels) {
  glideTo(destination() + pixels);
}

void ScrollArea::glideTo(int position) {
  const QScrollBar* bar = verticalScrollBar();
  const int target = std::clamp(position, bar->minimum(), bar->maximum());
  // At rest the animated value may be stale, so the glide starts from where the bar really is.
  if (!_position.running()) _position.jumpTo(bar->value());
  _position.animateTo(target);
}

void ScrollArea::wheelEvent(QWheelEvent* event) {
  // Touchpads send exact pixels, and already smoothly.
  if (!event->pixelDelta().isNull()) {
    const QScrollBar* bar = verticalScrollBar();
    _position.jumpTo(
        std::clamp(bar->value() - event->pixelDelta().y(), bar->minimum(), bar->maximum()));
    event->accept();
    return;
  }
  const int notches = event->angleDelta().y();
  if (notches == 0) return QScrollArea::wheelEvent(event);
  // A full notch is 120 units, so one turn away from the user gives -96 pixels, towards the top.
  glideBy(-notches * wheelStep / 120);
  event->accept();
}

void ScrollArea::keyPressEvent(QKeyEvent* event) {
  // Keeps 48 pixels of the old page in sight: a viewport 600 high moves by 552, while one 80 high
  // still moves by 48 rather than 32.
  const int page = std::max(keyStep, viewport()->height() - keyStep);
  switch (event->key()) {
    case Qt::Key_Down:
      glideBy(keyStep);
      break;
    case Qt::Key_Up:
      glideBy(-keyStep);
      break;
    case Qt::Key_PageDown:
      glideBy(page);
      break;
    case Qt::Key_PageUp:
      glideBy(-page);
      break;
    case Qt::Key_Home:
      glideTo(0);
      break;
    case Qt::Key_End:
      glideTo(verticalScrollBar()->maximum());
      break;
    default:
      return QScrollArea::keyPressEvent(event);
  }
  event->accept();
}

}  // namespace kivo
