/*
 * Carries out the window operations the shell asks for on a Qt widget, mostly by passing them
 * straight on.
 */
#include "shell/widget_window_manager.h"

#include <QCoreApplication>
#include <QScreen>
#include <QWidget>

#include "shell/window_drag.h"
#include "shell/window_style.h"

namespace kivo {

void WidgetWindowManager::applyStyle() {
  applyWindowStyle(_window);
}

QSize WidgetWindowManager::frameSize() const {
  return _window.frameGeometry().size();
}

void WidgetWindowManager::move(QPoint topLeft) {
  _window.move(topLeft);
}

void WidgetWindowManager::centre() {
  if (const QScreen* screen = _window.screen()) {
    const QSize size = frameSize();
    // Half the frame's size is taken off the screen's centre, so a 400 by 600 window starts 200
    // left of it and 300 above.
    _window.move(screen->geometry().center() - QPoint(size.width() / 2, size.height() / 2));
  }
}

void WidgetWindowManager::show() {
  _window.show();
  // Showing a window that is already visible does not bring it forward, so it is also raised and
  // given the focus.
  _window.raise();
  _window.activateWindow();
}

void WidgetWindowManager::hide() {
  _window.hide();
}

void WidgetWindowManager::minimize() {
  _window.showMinimized();
}

bool WidgetWindowManager::isVisible() const {
  return _window.isVisible();
}

void WidgetWindowManager::startDrag() {
  dragWindow(_window);
}

void WidgetWindowManager::close() {
  _window.close();
  // The toolkit's own loop, which a closed window alone does not end while the tray lives.
  QCoreApplication::exit(0);
}

}  // namespace kivo
