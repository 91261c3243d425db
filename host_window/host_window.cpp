/*
 * A fixed-size top-level widget that loads its icon on first show and passes font changes to the
 * KivoApp found among its children. A close is accepted, and ends the event loop only when
 * _quitOnClose is set.
 */
#include "host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "screens/kivo_app.h"
#include "shell/ico_icon.h"
#include "theme/asset_folder.h"

namespace kivo {

HostWindow::HostWindow() {
  setWindowTitle(QStringLiteral("Kivo"));
  setFixedSize(logicalSize);
}

// A start in the tray never reads the icon.
void HostWindow::setVisible(bool visible) {
  if (visible && !_hasIcon) {
    // Set before the load, so the icon file is tried once.
    _hasIcon = true;
    setWindowIcon(icoIcon(AssetFolder::path(QStringLiteral("assets/brand/kivo.ico"))));
  }
  QWidget::setVisible(visible);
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
