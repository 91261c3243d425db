#pragma once

#include <windows.h>

#include <functional>

#include "shell/window_manager.h"

namespace kivo::host {

// The shell's hold on the host window, which holds the UI's widget as its only content: the
// host window is styled, placed, shown and hidden; the content only follows it.
class HostWindowManager : public WindowManager {
 public:
  // `scale` gives the scale at which the UI draws the host window.
  HostWindowManager(HWND host, QWidget& content, std::function<double()> scale);
  ~HostWindowManager() override;
  HostWindowManager(const HostWindowManager&) = delete;
  HostWindowManager& operator=(const HostWindowManager&) = delete;

  void applyStyle() override;
  QSize frameSize() const override;
  void move(QPoint topLeft) override;
  void centre() override;
  void show() override;
  void hide() override;
  void minimize() override;
  bool isVisible() const override;
  void startDrag() override;
  void close() override;

 private:
  // Logical pixels of the toolkit to the system's pixels, on the screen that holds them.
  QPoint _toNative(QPoint logical) const;
  double _scale() const;
  void _shape();
  static LRESULT CALLBACK _watch(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                 UINT_PTR id, DWORD_PTR self);

  HWND _host;
  QWidget& _content;
  std::function<double()> _drawScale;
  bool _styled = false;  // shaped to the frame from then on
};

}  // namespace kivo::host
