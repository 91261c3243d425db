#include "host_window_manager_win.h"

#include <commctrl.h>
#include <dwmapi.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <utility>

#include "screens/kivo_app.h"

namespace kivo::host {

namespace {

// DWMWA_NCRENDERING_POLICY and DWMNCRP_DISABLED: no frame drawn by the system, so no shadow.
constexpr DWORD _renderingPolicy = 2;
constexpr int _renderingDisabled = 1;

RECT _outerRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

constexpr UINT_PTR _watchId = 1;

}  // namespace

HostWindowManager::HostWindowManager(HWND host, QWidget& content, std::function<double()> scale)
    : _host(host), _content(content), _drawScale(std::move(scale)) {
  // A new size, a display change above all, needs a region of its own.
  SetWindowSubclass(_host, _watch, _watchId, reinterpret_cast<DWORD_PTR>(this));
}

HostWindowManager::~HostWindowManager() {
  RemoveWindowSubclass(_host, _watch, _watchId);
}

LRESULT CALLBACK HostWindowManager::_watch(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                           UINT_PTR, DWORD_PTR self) {
  const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
  auto* manager = reinterpret_cast<HostWindowManager*>(self);
  if (message == WM_SIZE && wparam != SIZE_MINIMIZED && manager->_styled) manager->_shape();
  return result;
}

double HostWindowManager::_scale() const {
  const QScreen* screen = _content.screen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

QPoint HostWindowManager::_toNative(QPoint logical) const {
  // The toolkit keeps each screen's top-left corner in system pixels and scales from there.
  // The point's own screen, not the one the window was last on: the shell places by the
  // primary screen wherever the window was dragged before.
  const QScreen* screen = QGuiApplication::screenAt(logical);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
  const double scale = screen ? screen->devicePixelRatio() : 1.0;
  return origin + QPoint(static_cast<int>(std::lround((logical.x() - origin.x()) * scale)),
                         static_cast<int>(std::lround((logical.y() - origin.y()) * scale)));
}

void HostWindowManager::applyStyle() {
  // The outer rectangle stays; the client area, and with it the content, grows to fill it.
  LONG_PTR style = GetWindowLongPtrW(_host, GWL_STYLE);
  // Without a minimise box a taskbar click cannot minimise it behind the tray's back.
  style &= ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX);
  style |= WS_POPUP;
  SetWindowLongPtrW(_host, GWL_STYLE, style);
  DwmSetWindowAttribute(_host, _renderingPolicy, &_renderingDisabled, sizeof _renderingDisabled);
  SetWindowPos(_host, HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  _styled = true;
  _shape();
}

void HostWindowManager::_shape() {
  // The root control draws its rounded frame inside a margin that stays see-through where the
  // window can be; a child window cannot, so the window ends at the frame's curve instead.
  const RECT outer = _outerRect(_host);
  // The host's scale: after a display change the toolkit may not have caught up yet.
  const double scale = _drawScale();
  const int margin = static_cast<int>(std::lround(KivoApp::margin * scale));
  const int diameter = static_cast<int>(std::lround(2 * KivoApp::radius * scale));
  SetWindowRgn(_host,
               CreateRoundRectRgn(margin, margin, outer.right - outer.left - margin + 1,
                                  outer.bottom - outer.top - margin + 1, diameter, diameter),
               IsWindowVisible(_host));
}

QSize HostWindowManager::frameSize() const {
  const RECT outer = _outerRect(_host);
  const double scale = _scale();
  return {static_cast<int>(std::lround((outer.right - outer.left) / scale)),
          static_cast<int>(std::lround((outer.bottom - outer.top) / scale))};
}

void HostWindowManager::move(QPoint topLeft) {
  const QPoint native = _toNative(topLeft);
  SetWindowPos(_host, nullptr, native.x(), native.y(), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HostWindowManager::centre() {
  const RECT outer = _outerRect(_host);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(_host, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  const RECT& area = monitor.rcMonitor;
  SetWindowPos(_host, nullptr, (area.left + area.right - (outer.right - outer.left)) / 2,
               (area.top + area.bottom - (outer.bottom - outer.top)) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HostWindowManager::show() {
  _shape();
  _content.show();
  ShowWindow(_host, SW_SHOWNORMAL);
  SetForegroundWindow(_host);
  SetFocus(reinterpret_cast<HWND>(_content.winId()));
}

void HostWindowManager::hide() {
  ShowWindow(_host, SW_HIDE);
  // Hidden, the UI stops its animations.
  _content.hide();
}

void HostWindowManager::minimize() {
  ShowWindow(_host, SW_MINIMIZE);
}

bool HostWindowManager::isVisible() const {
  return IsWindowVisible(_host);
}

void HostWindowManager::close() {
  // Posted: the host destroys the UI with its window, which must not happen under the UI's own
  // call that asked for it. The host's message loop ends with the window.
  PostMessageW(_host, WM_CLOSE, 0, 0);
}

void HostWindowManager::startDrag() {
  // The system's own move, as a press on a title bar starts it; posted, so the UI's press
  // handler returns first.
  ReleaseCapture();
  PostMessageW(_host, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

}  // namespace kivo::host
