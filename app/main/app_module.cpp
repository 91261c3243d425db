#include "main/app_module.h"

#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include "engine/engine.h"
#include "engine/preview_engine.h"
#include "engine/real_engine.h"
#include "globe/globe_assets.h"
#include "main/instance_port.h"
#include "main/single_instance.h"
#include "os/start_marks.h"
#include "screens/kivo_app.h"
#include "shell/shell.h"
#include "theme/kv.h"

namespace kivo {

QString daemonPathIn(const QString& exeDir) {
#ifdef Q_OS_WIN
  return exeDir + QStringLiteral("\\kivod.exe");
#else
  return exeDir + QStringLiteral("/kivod");
#endif
}

AppModule::AppModule(QWidget& window, QString exeDir, std::unique_ptr<SingleInstance> instance)
    : _window(window), _exeDir(std::move(exeDir)), _instance(std::move(instance)) {}

AppModule::~AppModule() {
  delete _root;
}

std::optional<int> AppModule::main(const QStringList& arguments) {
  const bool hidden = arguments.contains(QStringLiteral("--hidden"));

  if (!_instance) _instance = SingleInstance::claimOrSignal(instancePort());
  if (!_instance) return 0;

  const QString daemonPath = daemonPathIn(_exeDir);
  if (QFileInfo(daemonPath).isFile()) {
    _engine = std::make_unique<RealEngine>(daemonPath);
  } else {
    _engine = std::make_unique<PreviewEngine>();
  }

  _start(hidden);
  return std::nullopt;
}

QCoro::Task<> AppModule::_start(bool hidden) {
  QPointer<AppModule> alive(this);
  if (auto* real = qobject_cast<RealEngine*>(_engine.get())) {
    // The daemon answers through a child process: a window that is to show reads its fonts
    // meanwhile, the longest part of making its content.
    QCoro::Task<> loading = real->load();
    if (!hidden) Kv::loadFonts();
    co_await std::move(loading);
    if (!alive) co_return;
  }

  // The window's content is built right before the window first shows, so its first frame
  // is whole; a start in the tray builds none of it (nor reads the fonts) until then.
  _shell = std::make_unique<Shell>(*_engine, _window,
                                   [this] { _root = KivoApp::fill(_window, *_engine); });
  co_await _shell->start(!hidden);
  if (!alive) co_return;
  // The earth's images decode on other threads once the window is on its way to the screen;
  // the globe awaits them after its first frame and fades the earth in over the plain disc.
  // A hidden start leaves them to the globe's first showing: a window never shown costs
  // neither the time nor the memory.
  if (!hidden) GlobeAssets::load();

  _instance->accept([shell = _shell.get()] { shell->show(); });
  if (startMarksWanted()) QTimer::singleShot(0, [] { markStart("serving"); });

  _engine->locate();
  if (_engine->connectOnOpen() && _engine->phase() == Phase::off) _engine->connect();

  _started = true;
  emit startFinished();
}

}  // namespace kivo
