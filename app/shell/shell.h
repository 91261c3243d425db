#pragma once

#include <qcoro/qcorotask.h>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>

#include "engine/engine.h"
#include "shell/window_manager.h"

class QWidget;

namespace kivo {

// The client in the tray: owns the tray icon and its menu, mirrors the engine's phase in them,
// and does what is done to the main window as a whole: its style, placing, showing, hiding,
// dragging and the orderly quit.
class Shell : public QObject {
  Q_OBJECT

 public:
  static constexpr int edgeMargin = 6;  // from the right and bottom of the work area

  // `makeContent` builds the window's content; it runs once, just before the window first
  // shows, so a start in the tray builds none of it.
  Shell(Engine& engine, QWidget& window, std::function<void()> makeContent = {});
  ~Shell() override;

  // Styles the window, fills the window hooks, sets up the tray and starts following the
  // engine; shows the window when `show` (or when there is no tray to start hidden in).
  QCoro::Task<> start(bool show);
  // Places the window at the bottom right of the work area, shows and focuses it.
  QCoro::Task<> show();
  // A tray menu item by its key: "open", "toggle" or "quit".
  void onTrayMenuItemClick(const QString& key);

 private:
  void _hideWindow();
  QCoro::Task<> _toggle();
  void _sync();
  QCoro::Task<> _quit();
  void _onTrayActivated(QSystemTrayIcon::ActivationReason reason);
  void _buildMenu();

  Engine& _engine;
  std::unique_ptr<WindowManager> _window;
  std::function<void()> _makeContent;
  QString _trayState;  // "off", "busy", "on" or "restoring"; empty before the first update
  QSystemTrayIcon _tray;
  QMenu _menu;
  std::optional<Engine::ListenerId> _listener;
  bool _quitting = false;
};

}  // namespace kivo
