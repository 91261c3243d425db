#include "ui_view_win.h"

#include <private/qhighdpiscaling_p.h>
#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdio>

// Qt's entry-point support renames "main" to qMain where its headers are seen; the UI
// module, built without it, keeps its method's name.
#undef main
#include "host_window_manager_win.h"
#include "main/app_module.h"
#include "screens/kivo_app.h"
#include "shell/window_place.h"
#include "theme/asset_folder.h"
#include "ui_files.h"

namespace kivo::host {

struct UiView::State {
  std::vector<std::string> argumentStore;
  std::vector<char*> argv;
  int argc = 0;
  std::unique_ptr<QApplication> application;
  std::unique_ptr<QWidget> content;
  std::unique_ptr<QWindow> hostWindow;
  std::unique_ptr<AppModule> module;
  std::optional<int> exitCode;
  std::function<double()> scale;
};

namespace {

// The toolkit's screen that shows `monitor`. Its screens' names are the monitors' friendly
// names, not their devices, so it is the screen that covers the monitor.
QScreen* _screenShowing(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return nullptr;
  const RECT& bounds = info.rcMonitor;
  const QList<QScreen*> screens = QGuiApplication::screens();
  QList<ScreenArea> areas;
  for (const QScreen* screen : screens) {
    areas.push_back({screen->geometry(), screen->devicePixelRatio()});
  }
  const auto chosen = screenShowing(
      QRect(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top),
      areas);
  return chosen ? screens[*chosen] : nullptr;
}

// Only a per-screen factor of the toolkit's own lets a screen draw at another scale than the
// system's. Kept by the screen's name, it holds for monitors of the same name too. False when
// the screen drew at that scale already.
bool _drawAt(QScreen* screen, double scale) {
  if (!screen || qFuzzyCompare(screen->devicePixelRatio(), scale)) return false;
  QHighDpiScaling::setScreenFactor(screen, scale);
  return true;
}

}  // namespace

std::unique_ptr<UiView> UiView::create(HWND host, int width, int height,
                                       std::function<double()> scale,
                                       const UiDescription& description) {
  auto state = std::make_unique<State>();
  state->scale = scale;
  state->argumentStore.push_back("kivo");
  state->argumentStore.insert(state->argumentStore.end(), description.arguments.begin(),
                              description.arguments.end());
  for (auto& argument : state->argumentStore) state->argv.push_back(argument.data());
  state->argc = static_cast<int>(state->argv.size());
  state->application = std::make_unique<QApplication>(state->argc, state->argv.data());
  QApplication::setApplicationName(QStringLiteral("Kivo"));
  // The tray keeps the client running while its window is hidden.
  QApplication::setQuitOnLastWindowClosed(false);
  if (const QString problem = uiFilesProblem(AssetFolder::root()); !problem.isEmpty()) {
    // UTF-8 whatever the system's code page: a folder's name may hold any character.
    std::fprintf(stderr, "kivo: %s\n", problem.toUtf8().constData());
    return nullptr;
  }
  // Before the content is made, so that it is drawn at that scale from its first frame.
  _drawAt(_screenShowing(MonitorFromWindow(host, MONITOR_DEFAULTTONEAREST)), scale());

  // The content is a native child of the host window, filling its client area.
  state->content = std::make_unique<QWidget>();
  // Frameless, or the toolkit places it as if it had a title bar and borders of its own.
  state->content->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  state->content->setAttribute(Qt::WA_NativeWindow);
  state->content->resize(width, height);
  state->content->winId();
  state->hostWindow.reset(QWindow::fromWinId(reinterpret_cast<WId>(host)));
  if (!state->content->windowHandle() || !state->hostWindow) return nullptr;
  state->content->windowHandle()->setParent(state->hostWindow.get());
  // The shell styles, places, shows and hides the host window; the content follows it.
  WindowManager::registerHost([host, scale](QWidget& content) {
    return std::make_unique<HostWindowManager>(host, content, scale);
  });

  const QString exeDir = QApplication::applicationDirPath();
  state->module = std::make_unique<AppModule>(*state->content, exeDir);
  QStringList arguments;
  for (const auto& argument : description.arguments) {
    arguments.push_back(QString::fromStdString(argument));
  }
  state->exitCode = state->module->main(arguments);
  return std::unique_ptr<UiView>(new UiView(std::move(state)));
}

UiView::UiView(std::unique_ptr<State> state) : _state(std::move(state)) {}

UiView::~UiView() {
  _state->module.reset();
  _state->content.reset();
}

HWND UiView::window() const {
  return reinterpret_cast<HWND>(_state->content->winId());
}

void UiView::fit(int width, int height) {
  // Through the toolkit, which otherwise keeps drawing at the size it knew.
  QWidget& content = *_state->content;
  const qreal scale = content.devicePixelRatioF();
  content.setGeometry(0, 0, qRound(width / scale), qRound(height / scale));
}

void UiView::reloadFonts() {
  if (auto* root = _state->content->findChild<KivoApp*>()) root->reloadFonts();
}

void UiView::moveToMonitor(HMONITOR monitor) {
  // The toolkit follows its own top-level windows across monitors, not a child of a window it
  // did not make.
  QScreen* screen = _screenShowing(monitor);
  if (!screen) return;
  const bool rescaled = _drawAt(screen, _state->scale());
  QWindow* content = _state->content->windowHandle();
  const bool moved = content && content->screen() != screen;
  _state->hostWindow->setScreen(screen);
  // The same screen at another scale: the content takes it up as on a move.
  if (content && rescaled && !moved) emit content->screenChanged(screen);
}

std::optional<int> UiView::exitCode() const {
  return _state->exitCode;
}

}  // namespace kivo::host
