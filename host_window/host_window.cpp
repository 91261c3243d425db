#include "host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "ui/kivo_app.h"

namespace kivo {

HostWindow::HostWindow() {
  setWindowTitle(QStringLiteral("Kivo"));
  setFixedSize(logicalSize);
}

bool HostWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::ApplicationFontChange) {
    if (auto* root = findChild<KivoApp*>()) root->reloadFonts();
  }
  return handled;
}

void HostWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (_quitOnClose) QCoreApplication::exit(0);
}

}  // namespace kivo
