#include "shell/shell.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kivo {

namespace {
constexpr int edgeMargin = 6;
}

Shell::Shell(Engine& engine, QWidget& window) : _engine(engine), _window(window) {}

QCoro::Task<> Shell::start(bool show) {
  _window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  if (show) co_await this->show();
}

QCoro::Task<> Shell::show() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    const QSize size = _window.size();
    _window.move(area.right() + 1 - edgeMargin - size.width(),
                 area.bottom() + 1 - edgeMargin - size.height());
  }
  _window.show();
  _window.raise();
  _window.activateWindow();
  co_return;
}

}  // namespace kivo
