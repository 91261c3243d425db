/*
 * Wraps one native window in an object whose virtual hooks let a subclass supply the content.
 * create() registers the shared class, picks a scale and makes the window; windowProc ties the
 * handle to the object through its user data and passes later messages to messageHandler, which
 * calls the hooks. Sizes are kept in logical units and multiplied by the scale from scaleOn(), at
 * creation and again on a DPI change. Destruction runs through WM_DESTROY, whether destroy() or
 * the system starts it.
 */
#include "win32_window_win.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

#include <cwchar>

namespace kivo::host {

namespace {

constexpr wchar_t _className[] = L"RUNNER_WIN32_WINDOW";
constexpr int _iconResource = 101;
// DWMWA_USE_IMMERSIVE_DARK_MODE, missing from older SDK headers.
constexpr DWORD _darkModeAttribute = 20;

// Counts Win32Window objects, not open windows: an object counts from its constructor on, even
// before create().
int _liveWindows = 0;
bool _classRegistered = false;

void _registerClass(WNDPROC procedure) {
  if (_classRegistered) return;
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(_iconResource));
  windowClass.lpszClassName = _className;
  // A failed registration leaves this false, so the next create() tries again.
  _classRegistered = RegisterClassW(&windowClass) != 0;
}

void _unregisterClass() {
  if (!_classRegistered) return;
  UnregisterClassW(_className, GetModuleHandleW(nullptr));
  _classRegistered = false;
}

// Scale relative to 96 DPI: 144 gives 1.5. A failed query counts as 1.0.
double _monitorScale(HMONITOR monitor) {
  UINT dpiX = 96, dpiY = 96;
  if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK) return 1.0;
  return dpiX / 96.0;
}

// Scaled and truncated toward zero, as the system's own scaling does.
int _scale(int value, double scale) {
  // For example, 676 at 1.25 is 845, and 10 at 1.25 is 12.5, cut to 12.
  return static_cast<int>(value * scale);
}

// Turns on non-client DPI scaling where the system has it (Windows 10 1607 and later).
void _enableNonClientDpiScaling(HWND window) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (!user32) return;
  using Enable = BOOL(WINAPI*)(HWND);
  if (auto enable = reinterpret_cast<Enable>(
          reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")))) {
    enable(window);
  }
  FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window() {
  ++_liveWindows;
}

Win32Window::~Win32Window() {
  --_liveWindows;
  // Virtual calls no longer reach the subclass here, so one that needs its onDestroy() must call
  // destroy() in its own destructor, as KivoWindow does.
  destroy();
  // Only once its windows are gone can the class go.
  if (_liveWindows == 0) _unregisterClass();
}

bool Win32Window::create(const std::wstring& title, Point origin, Size size) {
  destroy();
  _registerClass(windowProc);
  _size = size;
  const POINT target{origin.x, origin.y};
  const HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const double scale = scaleOn(monitor, _monitorScale(monitor));
  // Stored before the window exists, so that the scale is already known to onCreate() and to
  // messages sent during creation.
  _takenScale = scale;
  HWND window = CreateWindowExW(0, _className, title.c_str(), WS_OVERLAPPEDWINDOW,
                                _scale(origin.x, scale), _scale(origin.y, scale),
                                _scale(size.width, scale), _scale(size.height, scale), nullptr,
                                nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  applyTheme();
  return onCreate();
}

void Win32Window::destroy() {
  // DestroyWindow sends WM_DESTROY before it returns, so onDestroy() has run by the next line.
  if (_window) DestroyWindow(_window);
  _window = nullptr;
}

RECT Win32Window::clientArea() const {
  RECT area{};
  GetClientRect(_window, &area);
  return area;
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    _enableNonClientDpiScaling(window);
    // CreateWindowExW has not returned yet; handlers of the messages it still sends need the
    // handle. Messages before WM_NCCREATE find no user data and get the default handling.
    self->_window = window;
  } else if (auto* self =
                 reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return self->messageHandler(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_FONTCHANGE) onFontChange();
  switch (message) {
    case WM_DESTROY:
      _window = nullptr;
      // Messages that follow WM_DESTROY, such as WM_NCDESTROY, then bypass this object.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      onDestroy();
      if (_quitOnClose) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      // The corner the system suggests, and the window's own size at the scale it takes there:
      // the system scales the size the window had, which was not the monitor's where it took a
      // scale of its own.
      RECT taken = *reinterpret_cast<const RECT*>(lparam);
      const HMONITOR monitor = MonitorFromRect(&taken, MONITOR_DEFAULTTONEAREST);
      const double scale = scaleOn(monitor, LOWORD(wparam) / 96.0);
      // At 144 DPI a 416 x 676 window becomes 624 x 1014, unless scaleOn() returns a smaller
      // scale.
      taken.right = taken.left + _scale(_size.width, scale);
      taken.bottom = taken.top + _scale(_size.height, scale);
      // The scale comes first, then the content's move to the monitor, then the resize: the
      // WM_SIZE it causes fits the content by the new scale.
      _takenScale = scale;
      onDpiChange(monitor);
      SetWindowPos(window, nullptr, taken.left, taken.top, taken.right - taken.left,
                   taken.bottom - taken.top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      // During creation there is no content yet; onCreate() fits it once it is made.
      if (content()) fitContent(clientArea());
      return 0;
    case WM_ACTIVATE:
      if (HWND child = content()) SetFocus(child);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      applyTheme();
      return 0;
    case WM_SETTINGCHANGE:
      // Switching apps between light and dark sends only this.
      if (lparam && wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0) {
        applyTheme();
      }
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Window::fitContent(const RECT& area) {
  MoveWindow(content(), area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

void Win32Window::applyTheme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  if (RegGetValueW(
          HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
          L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS) {
    // Without the setting the title bar keeps its present look.
    return;
  }
  const BOOL dark = light == 0;
  DwmSetWindowAttribute(_window, _darkModeAttribute, &dark, sizeof dark);
}

}  // namespace kivo::host
