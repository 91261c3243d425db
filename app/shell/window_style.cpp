#include "shell/window_style.h"

#include <QWidget>

namespace kivo {

void applyWindowStyle(QWidget& window) {
  // The see-through surface has to be asked for before the native window exists.
  window.setAttribute(Qt::WA_TranslucentBackground);
  window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                        Qt::WindowStaysOnTopHint);
  window.setFixedSize(window.size());
}

}  // namespace kivo
