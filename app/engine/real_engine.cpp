#include "engine/real_engine.h"

#include <qcoro/qcorosignal.h>
#include <QCoreApplication>
#include <QJsonDocument>

#include "api/service_api.h"
#include "api/service_target.h"
#include "engine/daemon_control.h"
#include "engine/engine_run.h"
#include "platform/autostart.h"

namespace kivo {

QString unreachableMessage() {
  return QStringLiteral("Could not reach ") + serviceTarget().host + QLatin1Char('.');
}

QString unreadableAccountMessage(const QString& name) {
  return QStringLiteral("Your account file could not be read and is kept as ") + name +
         QStringLiteral(". Open Account to go on.");
}

RealEngine::RealEngine(QString daemonPath, QString stateDir)
    : Engine(/*preview=*/false),
      _daemonPath(std::move(daemonPath)),
      _files(std::move(stateDir)),
      _probe(std::make_unique<SystemNetworkProbe>()),
      _writeAutostart(setAutostart),
      _watch([this](TunnelWatch::Cause cause) { _onWatch(cause); }) {
  _watch.setPeriod(_timings.watchPeriod);
  // The watch runs exactly while a connection is wanted, whatever changed the phase.
  addListener([this] { _watch.setActive(_phase != Phase::off && _phase != Phase::disconnecting); });
}

RealEngine::~RealEngine() = default;

QCoro::Task<> RealEngine::load() {
  const EngineRun run = beginRun();
  _number = _files.readNumber();
  if (!_number) {
    // Until the person has seen it, no number is made over the one the file may hold.
    _unreadableAccount = _files.setAsideUnreadableNumber();
    if (!_unreadableAccount) _unreadableAccount = _files.setAsideBefore();
    if (_unreadableAccount) _message = unreadableAccountMessage(*_unreadableAccount);
  }
  const StoredSettings settings = _files.readSettings();
  _startup = settings.startup;
  _connectOnOpen = settings.connectOnOpen;
  _place = settings.place;

  const QString command = QStringLiteral("status");
  const QJsonObject status =
      co_await runDaemonControl(_daemonPath, command, std::nullopt, _timings.startStatusTimeout);
  // The start's requests to the service follow: their library loads meanwhile. Not sooner,
  // as the loader's lock would hold up the start of the daemon's control client.
  prepareApiCalls();
  if (run.stale()) co_return;
  const bool running = status.value(QStringLiteral("tunnel")) == QStringLiteral("on");
  // A running tunnel is shown as proven only once it is.
  if (running) _phase = Phase::checking;
  notify();
  refreshAccount();
  if (running) _takeOver();
}

QCoro::Task<> RealEngine::setConnectOnOpen(bool on) {
  _connectOnOpen = on;
  _saveSettings();
  notify();
  co_return;
}

QCoro::Task<> RealEngine::setStartWithWindows(bool on) {
  const EngineRun run = beginRun();
  const bool running = _startupWanted.has_value();
  _startupWanted = on;
  // Two writers of the Run value would end in no fixed order: the one under way carries this
  // change out after its own, and the last switch wins.
  if (running) {
    co_await qCoro(this, &RealEngine::startupSettled);
    co_return;
  }
  const QString program = QCoreApplication::applicationFilePath();
  bool wanted;
  do {
    wanted = *_startupWanted;
    const bool done = co_await _writeAutostart(wanted, program);
    if (run.stale()) co_return;
    if (done) _startup = wanted;
  } while (*_startupWanted != wanted);
  _startupWanted.reset();
  _saveSettings();
  notify();
  emit startupSettled();
}

void RealEngine::allowNewNumber() {
  if (!_unreadableAccount) return;
  _dropUnreadableNotice();
  notify();
}

QCoro::Task<QJsonObject> RealEngine::_ctl(QString command, std::optional<QByteArray> input) {
  return runDaemonControl(_daemonPath, std::move(command), std::move(input), _timings.ctlTimeout);
}

void RealEngine::_say(std::optional<QString> text) {
  _message = std::move(text);
  notify();
}

void RealEngine::_saveSettings() {
  _files.saveSettings({_startup, _connectOnOpen, _place});
}

void RealEngine::_saveNumber() {
  _files.saveNumber(_number);
}

void RealEngine::_dropUnreadableNotice() {
  if (_unreadableAccount && _message == unreadableAccountMessage(*_unreadableAccount)) {
    _message.reset();
  }
  _unreadableAccount.reset();
}

void RealEngine::_resetPlan() {
  _pro = false;
  _paidUntil.reset();
  _renews.reset();
  _devices = 0;
}

}  // namespace kivo
