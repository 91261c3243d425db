#pragma once

#include <windows.h>

#include "shell/window_manager.h"

namespace kivo::host {

// The shell's hold on the host window, which holds the UI's widget as its only content: the
// host window is styled, placed, shown and hidden; the content only follows it.
class HostWindowManager : public WindowManager {
 public:
  HostWindowManager(HWND host, QWidget& content) : _host(host), _content(content) {}

  void applyStyle() override;
  QSize frameSize() const override;
  void move(QPoint topLeft) override;
  void centre() override;
  void show() override;
  void hide() override;
  void minimize() override;
  bool isVisible() const override;
  void startDrag() override;

 private:
  // Logical pixels of the toolkit to the system's pixels, on the content's screen.
  QPoint _toNative(QPoint logical) const;
  double _scale() const;
  void _shape();

  HWND _host;
  QWidget& _content;
};

}  // namespace kivo::host
