/*
 * Ties the UI's view to the life of the native window: onCreate makes it, the base class's message
 * handling resizes and rescales it, and onDestroy drops it. While there is no view, these handlers
 * do nothing.
 */
#include "kivo_window_win.h"

namespace kivo::host {

KivoWindow::KivoWindow(UiDescription description) : _description(std::move(description)) {}

KivoWindow::~KivoWindow() {
  // Called here while onDestroy still reaches this class; from the base destructor it would reach
  // the base's empty version.
  destroy();
}

std::optional<int> KivoWindow::uiExitCode() const {
  return _view ? _view->exitCode() : std::nullopt;
}

bool KivoWindow::onCreate() {
  const RECT area = clientArea();
  _view = UiView::create(handle(), area.right - area.left, area.bottom - area.top, _description);
  if (!_view) return false;
  // Not shown here: the UI shows the window unless it was started hidden.
  SetParent(_view->window(), handle());
  fitContent(area);
  SetFocus(_view->window());
  return true;
}

void KivoWindow::onDestroy() {
  _view.reset();
}

void KivoWindow::onFontChange() {
  if (_view) _view->reloadFonts();
}

void KivoWindow::fitContent(const RECT& area) {
  if (_view) _view->fit(area.right - area.left, area.bottom - area.top);
}

void KivoWindow::onDpiChange(const RECT& suggested) {
  if (_view) _view->moveToMonitor(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
}

HWND KivoWindow::content() const {
  return _view ? _view->window() : nullptr;
}

}  // namespace kivo::host
