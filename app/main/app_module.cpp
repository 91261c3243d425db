#include "main/app_module.h"

#include <QFileInfo>
#include <QWidget>

#include "engine/engine.h"
#include "engine/preview_engine.h"
#include "engine/real_engine.h"
#include "globe/globe_assets.h"
#include "main/instance_port.h"
#include "main/single_instance.h"
#include "shell/shell.h"
#include "ui/kivo_app.h"

namespace kivo {

QString daemonPathIn(const QString& exeDir) {
#ifdef Q_OS_WIN
  return exeDir + QStringLiteral("\\kivod.exe");
#else
  return exeDir + QStringLiteral("/kivod");
#endif
}

AppModule::AppModule(QWidget& window, QString exeDir)
    : _window(window), _exeDir(std::move(exeDir)) {}

AppModule::~AppModule() { delete _root; }

std::optional<int> AppModule::main(const QStringList& arguments) {
  const bool hidden = arguments.contains(QStringLiteral("--hidden"));

  const quint16 port = instancePort();
  _instance = std::make_unique<SingleInstance>(port);
  if (!_instance->claimed()) {
    SingleInstance::signalFirst(port);
    return 0;
  }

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
  co_await GlobeAssets::load();
  if (!alive) co_return;
  if (auto* real = qobject_cast<RealEngine*>(_engine.get())) {
    co_await real->load();
    if (!alive) co_return;
  }

  _shell = std::make_unique<Shell>(*_engine, _window);
  co_await _shell->start(!hidden);
  if (!alive) co_return;

  _instance->accept([shell = _shell.get()] { shell->show(); });

  _root = KivoApp::fill(_window, *_engine);

  _engine->locate();
  if (_engine->connectOnOpen() && _engine->phase() == Phase::off) _engine->connect();

  _started = true;
  emit startFinished();
}

}  // namespace kivo
