#include "ui_view_win.h"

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
};

std::unique_ptr<UiView> UiView::create(HWND host, int width, int height,
                                       const UiDescription& description) {
  auto state = std::make_unique<State>();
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
  WindowManager::registerHost(
      [host](QWidget& content) { return std::make_unique<HostWindowManager>(host, content); });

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
  // did not make. Its screens' names are the monitors' friendly names, not their devices, so
  // the screen is the one that covers the monitor.
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return;
  const RECT& bounds = info.rcMonitor;
  const QList<QScreen*> screens = QGuiApplication::screens();
  QList<ScreenArea> areas;
  for (const QScreen* screen : screens) {
    areas.push_back({screen->geometry(), screen->devicePixelRatio()});
  }
  const auto chosen = screenShowing(
      QRect(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top),
      areas);
  if (chosen) _state->hostWindow->setScreen(screens[*chosen]);
}

std::optional<int> UiView::exitCode() const {
  return _state->exitCode;
}

}  // namespace kivo::host
