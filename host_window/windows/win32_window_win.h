#pragma once

#include <windows.h>

#include <string>

namespace kivo::host {

struct Point {
  int x;
  int y;
};
struct Size {
  int width;
  int height;
};

// A top-level window of the class RUNNER_WIN32_WINDOW, created DPI-aware and hidden, with the
// title bar following the system's light or dark setting.
class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Origin and size are logical pixels, scaled by `scaleOn` the monitor nearest to the origin.
  // False when the window or its content could not be made.
  bool create(const std::wstring& title, Point origin, Size size);
  void destroy();

  HWND handle() const { return _window; }
  Size logicalSize() const { return _size; }
  // The scale the window took on its monitor, at its creation or its last DPI change.
  double takenScale() const { return _takenScale; }
  // Destroying the window then ends the message loop.
  void setQuitOnClose(bool quit) { _quitOnClose = quit; }

 protected:
  virtual bool onCreate() { return true; }
  virtual void onDestroy() {}
  // The system's fonts changed; the default handling follows.
  virtual void onFontChange() {}
  // The window moves to `monitor` at another scale, or that monitor's scale changed; called
  // once it took its scale there (`takenScale`), before it takes its new rectangle.
  virtual void onDpiChange(HMONITOR monitor) { (void)monitor; }
  // The scale the window takes on `monitor`, whose own is `monitorScale`: by default that one.
  virtual double scaleOn(HMONITOR monitor, double monitorScale) const {
    (void)monitor;
    return monitorScale;
  }
  // Sets the title bar to the system's light or dark setting.
  virtual void applyTheme();
  virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // The content that fills the client area, if any.
  virtual HWND content() const { return nullptr; }
  // Sizes the content to the client area `area`.
  virtual void fitContent(const RECT& area);
  RECT clientArea() const;

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND _window = nullptr;
  Size _size{};
  double _takenScale = 1.0;
  bool _quitOnClose = false;
};

}  // namespace kivo::host
