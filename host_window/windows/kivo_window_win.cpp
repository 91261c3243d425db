#include "kivo_window_win.h"

#include "shell/window_place.h"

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
  _view = UiView::create(
      handle(), area.right - area.left, area.bottom - area.top, [this] { return takenScale(); },
      _description);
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

void KivoWindow::onDpiChange(HMONITOR monitor) {
  if (_view) _view->moveToMonitor(monitor);
}

double KivoWindow::scaleOn(HMONITOR monitor, double monitorScale) const {
  // Where the window at the monitor's scale would run past its work area, it is drawn smaller.
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return monitorScale;
  const RECT& work = info.rcWork;
  const Size size = logicalSize();
  return fittingScale(monitorScale, QSize(work.right - work.left, work.bottom - work.top),
                      QSize(size.width, size.height));
}

HWND KivoWindow::content() const {
  return _view ? _view->window() : nullptr;
}

}  // namespace kivo::host
