#include "engine/real_engine.h"

#include <qcoro/qcorosignal.h>
#include <QCoreApplication>

#include "os/autostart.h"

namespace kivo {

using namespace Qt::StringLiterals;

RealEngine::RealEngine(QString daemonPath, QString stateDir, Links links)
    : Engine(/*preview=*/false),
      _core{
          mutableState(),
          attempts(),
          *this,
          daemonPath,
          StateFiles(std::move(stateDir)),
          ConnectTimings{},
          links.api ? std::move(links.api) : std::make_unique<HttpsServiceApi>(),
          links.daemon ? std::move(links.daemon) : std::make_unique<ProgramDaemonLink>(daemonPath),
          std::make_unique<SystemNetworkProbe>()},
      _proof(_core),
      _sequence(_core, _proof),
      _keeper(_core, _sequence, _proof),
      _account(_core),
      _writeAutostart(setAutostart) {}

RealEngine::~RealEngine() = default;

void RealEngine::setTimings(const ConnectTimings& timings) {
  _core.timings = timings;
  _keeper.setPeriod(timings.watchPeriod);
}

QCoro::Task<> RealEngine::connect() {
  if (const std::optional<EngineRun> held = co_await _sequence.connect()) {
    const QString message = this->message().value_or(restoringMessage());
    co_await _keeper.waitForDaemon(*held, message);
  }
}

QCoro::Task<> RealEngine::load() {
  const EngineRun run = attempts().run();
  const Choices choices = _core.files.readSettings();

  // A daemon that answers late still has its say: its answer is taken up when it comes.
  _startStatus.reset();
  _askStartStatus();
  if (!_startStatus) {
    co_await qCoro(this, &RealEngine::startStatusAnswered, _core.timings.startStatusTimeout);
  }
  // The start's requests to the service follow: their library loads meanwhile. Not sooner,
  // as the loader's lock would hold up the start of the daemon's control client.
  prepareApiCalls();
  if (run.stale()) co_return;
  {
    EngineState::Batch change(mutableState());
    mutableState().setChoices(choices);
    _account.load();
    _loaded = true;
    // Shown with the files: a held or running connection never reads as off meanwhile.
    if (_startStatus) _adoptStartStatus();
    mutableState().notifySettled();
  }
  refreshAccount();
}

QCoro::Task<> RealEngine::_askStartStatus() {
  // Superseded by any connect or disconnect the person makes meanwhile.
  const EngineRun run = attempts().join();
  const QJsonObject status = co_await _core.ctl(u"status"_s);
  if (run.stale()) co_return;
  _startStatus = status.value(u"tunnel").toString();
  emit startStatusAnswered();
  if (_loaded) _adoptStartStatus();
}

void RealEngine::_adoptStartStatus() {
  if (phase() != Phase::off) return;
  _keeper.adopt(*_startStatus);
}

QCoro::Task<> RealEngine::setConnectOnOpen(bool on) {
  Choices choices = state().choices();
  choices.connectOnOpen = on;
  mutableState().setChoices(std::move(choices));
  _core.saveChoices();
  co_return;
}

QCoro::Task<> RealEngine::setStartWithWindows(bool on) {
  const EngineRun run = attempts().run();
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
  std::optional<bool> written;
  do {
    wanted = *_startupWanted;
    const bool done = co_await _writeAutostart(wanted, program);
    if (run.stale()) co_return;
    if (done) written = wanted;
  } while (*_startupWanted != wanted);
  _startupWanted.reset();
  {
    EngineState::Batch change(mutableState());
    if (written) {
      Choices choices = state().choices();
      choices.startup = *written;
      mutableState().setChoices(std::move(choices));
    }
    _core.saveChoices();
    // The switch comes to rest where the Run value is, moved or not.
    mutableState().notifySettled();
  }
  emit startupSettled();
}

}  // namespace kivo
