#include "kit/move_area.h"

#include <QApplication>
#include <QMouseEvent>

#include "kit/window_hooks.h"

namespace kivo {

MoveArea::MoveArea(QWidget* parent) : QWidget(parent) {
  setFixedHeight(stripHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::SizeAllCursor);
}

void MoveArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  _pressed = true;
  _pressAt = event->position().toPoint();
}

// A drag starts once the pointer has moved the platform's drag distance, as a pan does.
void MoveArea::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressed) return;
  if ((event->position().toPoint() - _pressAt).manhattanLength() <
      QApplication::startDragDistance())
    return;
  _pressed = false;
  callHook(onDrag);
}

void MoveArea::mouseReleaseEvent(QMouseEvent*) {
  _pressed = false;
}

}  // namespace kivo
