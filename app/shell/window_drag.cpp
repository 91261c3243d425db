/*
 * Starts a window move from a mouse press: the platform takes it over when startSystemMove
 * accepts, otherwise an application-wide event filter moves the widget itself until the left
 * button is up.
 */
#include "shell/window_drag.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace kivo {

namespace {

// Follows the pointer until the button is released, then goes.
class PointerFollower : public QObject {
 public:
  // The grip is the pointer's offset inside the window: pointer (500, 300) and window (480, 290)
  // give (20, 10), which each later move subtracts so the same spot stays under the pointer.
  explicit PointerFollower(QWidget& window)
      : QObject(&window), _window(&window), _grip(QCursor::pos() - window.pos()) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) {
      const auto* move = static_cast<QMouseEvent*>(event);
      if (!(move->buttons() & Qt::LeftButton)) return finish();
      if (_window) _window->move(move->globalPosition().toPoint() - _grip);
    } else if (event->type() == QEvent::MouseButtonRelease) {
      return finish();
    }
    return false;
  }

 private:
  bool finish() {
    qApp->removeEventFilter(this);
    // Deletion is deferred because this runs inside the object's own event filter.
    deleteLater();
    return false;
  }

  QPointer<QWidget> _window;
  const QPoint _grip;
};

}  // namespace

void dragWindow(QWidget& window) {
  QWindow* handle = window.windowHandle();
  if (handle && handle->startSystemMove()) return;
  new PointerFollower(window);
}

}  // namespace kivo
