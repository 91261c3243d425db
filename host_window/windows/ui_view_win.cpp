#include "ui_view_win.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

// Qt's entry-point support renames "main" to qMain where its headers are seen; the UI
// module, built without it, keeps its method's name.
#undef main
#include "main/app_module.h"

namespace kivo::host {

namespace {

// The UI shows and hides its widget; the host window, which holds it, follows.
class _HostFollower : public QObject {
 public:
  explicit _HostFollower(HWND host) : _host(host) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      ShowWindow(_host, SW_SHOWNORMAL);
      SetForegroundWindow(_host);
    } else if (event->type() == QEvent::Hide) {
      ShowWindow(_host, SW_HIDE);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  HWND _host;
};

}  // namespace

struct UiView::State {
  std::vector<std::string> argumentStore;
  std::vector<char*> argv;
  int argc = 0;
  std::unique_ptr<QApplication> application;
  std::unique_ptr<QWidget> content;
  std::unique_ptr<QWindow> hostWindow;
  std::unique_ptr<_HostFollower> follower;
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

  // The content is a native child of the host window, filling its client area.
  state->content = std::make_unique<QWidget>();
  state->content->setAttribute(Qt::WA_NativeWindow);
  state->content->resize(width, height);
  state->content->winId();
  state->hostWindow.reset(QWindow::fromWinId(reinterpret_cast<WId>(host)));
  if (!state->content->windowHandle() || !state->hostWindow) return nullptr;
  state->content->windowHandle()->setParent(state->hostWindow.get());
  state->follower = std::make_unique<_HostFollower>(host);
  state->content->installEventFilter(state->follower.get());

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

std::optional<int> UiView::exitCode() const {
  return _state->exitCode;
}

}  // namespace kivo::host
