#pragma once

#include "shell/window_manager.h"

namespace kivo {

// The UI's widget as a top-level window of its own.
class WidgetWindowManager : public WindowManager {
 public:
  explicit WidgetWindowManager(QWidget& window) : _window(window) {}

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
  QWidget& _window;
};

}  // namespace kivo
