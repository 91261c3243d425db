#include "shell/shell.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <utility>

#include "kit/window_hooks.h"
#include "shell/ico_icon.h"
#include "shell/window_place.h"
#include "theme/asset_folder.h"

namespace kivo {

namespace {

// No status area draws its icons larger; the icon file's 256-pixel picture is a PNG, and
// decoding it would load every image plugin.
constexpr int trayIconLargest = 64;

QString trayStateOf(const Engine& engine) {
  if (engine.restoring()) return QStringLiteral("restoring");
  if (engine.phase() == Phase::off) return QStringLiteral("off");
  if (engine.phase() == Phase::on) return QStringLiteral("on");
  return QStringLiteral("busy");
}

// Bringing a connection back is work under way, with its own words.
QString trayIconOf(const QString& state) {
  return state == QLatin1String("restoring") ? QStringLiteral("busy") : state;
}

QString toolTipOf(const QString& state, const Place& place) {
  if (state == QLatin1String("off")) return QStringLiteral("Kivo: not protected");
  if (state == QLatin1String("on")) return QStringLiteral("Kivo: protected, ") + place.city;
  if (state == QLatin1String("restoring"))
    return QStringLiteral("Kivo: reconnecting, traffic blocked");
  return QStringLiteral("Kivo: working");
}

}  // namespace

Shell::Shell(Engine& engine, QWidget& window, std::function<void()> makeContent)
    : _engine(engine),
      _window(WindowManager::forWindow(window)),
      _makeContent(std::move(makeContent)) {}

Shell::~Shell() {
  if (_listener) _engine.removeListener(*_listener);
  onHide = nullptr;
  onDrag = nullptr;
  onQuit = nullptr;
}

QCoro::Task<> Shell::start(bool show) {
  // Without a status area a hidden client could only be reached by starting it again.
  if (!show && !QSystemTrayIcon::isSystemTrayAvailable()) {
    std::fputs("kivo: no system tray on this desktop, so the window is shown instead\n", stderr);
    show = true;
  }

  _window->applyStyle();
  if (show) this->show();

  onHide = [this] { _hideWindow(); };
  onDrag = [this] { _window->startDrag(); };

  _buildMenu();
  _tray.setContextMenu(&_menu);
  connect(&_tray, &QSystemTrayIcon::activated, this, &Shell::_onTrayActivated);

  onQuit = [this] { _quit(); };

  _listener = _engine.addListener([this] { _sync(); });
  _sync();
  co_return;
}

void Shell::_buildMenu() {
  const auto item = [this](const QString& label, const QString& key) {
    QAction* action = _menu.addAction(label);
    connect(action, &QAction::triggered, this, [this, key] { onTrayMenuItemClick(key); });
  };
  item(QStringLiteral("Open Kivo"), QStringLiteral("open"));
  item(QStringLiteral("Connect or disconnect"), QStringLiteral("toggle"));
  _menu.addSeparator();
  item(QStringLiteral("Disconnect and quit"), QStringLiteral("quit"));
}

QCoro::Task<> Shell::show() {
  if (_makeContent) std::exchange(_makeContent, nullptr)();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = _window->frameSize();
  if (screen) {
    QRect area = screen->availableGeometry();
    if (area.isEmpty()) area = screen->geometry();
    _window->move(windowPlace(area, size, edgeMargin));
  } else {
    _window->centre();
  }
  _window->show();
  co_return;
}

void Shell::_hideWindow() {
  // Hidden without a tray, the window could only come back through a second start; minimised,
  // the desktop's own task list still reaches it.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    _window->hide();
  } else {
    _window->minimize();
  }
}

QCoro::Task<> Shell::_toggle() {
  if (_window->isVisible()) {
    _window->hide();
  } else {
    co_await show();
  }
}

void Shell::_onTrayActivated(QSystemTrayIcon::ActivationReason reason) {
  // Every left press toggles, also the second of a quick pair; the context menu pops up by
  // itself on a right press.
  if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) _toggle();
}

void Shell::_sync() {
  const QString state = trayStateOf(_engine);
  if (state == _trayState) return;
  _trayState = state;
  _tray.setIcon(icoIcon(AssetFolder::path(QStringLiteral("assets/brand/tray_") + trayIconOf(state) +
                                          QStringLiteral(".ico")),
                        trayIconLargest));
  _tray.setToolTip(toolTipOf(state, _engine.place()));
  _tray.show();
}

void Shell::onTrayMenuItemClick(const QString& key) {
  if (key == QLatin1String("open")) {
    show();
  } else if (key == QLatin1String("toggle")) {
    if (_engine.phase() != Phase::off) {
      _engine.disconnect();
    } else if (_engine.place().free || _engine.pro()) {
      _engine.connect();
    } else {
      show();  // the window makes the Pro offer
    }
  } else if (key == QLatin1String("quit")) {
    _quit();
  }
}

QCoro::Task<> Shell::_quit() {
  if (_quitting) co_return;
  _quitting = true;
  QPointer<Shell> alive(this);
  // A connect begun while the disconnect ran would leave its tunnel up: disconnect until off.
  while (_engine.phase() != Phase::off) {
    co_await _engine.disconnect();
    if (!alive) co_return;
  }
  _tray.hide();
  _window->hide();
  _window->close();
}

}  // namespace kivo
