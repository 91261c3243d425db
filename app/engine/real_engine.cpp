#include "engine/real_engine.h"

#include <qcoro/qcorosignal.h>
#include <QCoreApplication>

#include "platform/autostart.h"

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

QCoro::Task<> RealEngine::load() {
  const EngineRun run = attempts().run();
  const Choices choices = _core.files.readSettings();

  const QString command = u"status"_s;
  const QJsonObject status =
      co_await _core.daemon->ctl(command, std::nullopt, _core.timings.startStatusTimeout);
  // The start's requests to the service follow: their library loads meanwhile. Not sooner,
  // as the loader's lock would hold up the start of the daemon's control client.
  prepareApiCalls();
  if (run.stale()) co_return;
  const bool running = status.value(u"tunnel") == u"on"_s;
  {
    EngineState::Batch change(mutableState());
    _account.load();
    mutableState().setChoices(choices);
    // A running tunnel is shown as proven only once it is.
    if (running) mutableState().enter(Phase::checking, message());
    mutableState().notifySettled();
  }
  refreshAccount();
  if (running) _keeper.takeOver();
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
