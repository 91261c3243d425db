#pragma once

#include <QPoint>
#include <QSize>
#include <functional>
#include <memory>

class QWidget;

namespace kivo {

// What the shell does to the main window as a whole. Coordinates and sizes are the toolkit's
// logical pixels. A host program whose own window holds the UI registers its manager before the
// UI starts; otherwise the UI's widget is the window.
class WindowManager {
 public:
  using Factory = std::function<std::unique_ptr<WindowManager>(QWidget& content)>;

  virtual ~WindowManager() = default;

  // Frameless, not resizable, not maximizable, without shadow, always on top.
  virtual void applyStyle() = 0;
  // The outer size, frame included.
  virtual QSize frameSize() const = 0;
  virtual void move(QPoint topLeft) = 0;
  virtual void centre() = 0;
  // Shows, raises and gives the keyboard focus.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void minimize() = 0;
  virtual bool isVisible() const = 0;
  // Moves the window with the pointer while its button stays down.
  virtual void startDrag() = 0;
  // Destroys the window, which ends the program's event loop with exit code 0.
  virtual void close() = 0;

  // The host's manager for `content` when one was registered, else the widget's own.
  static std::unique_ptr<WindowManager> forWindow(QWidget& content);
  static void registerHost(Factory factory);
};

}  // namespace kivo
