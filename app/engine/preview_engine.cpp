/*
 * Plays an engine on timers, keeping account and choices in the state alone; only locate uses the
 * service API. Connect and disconnect each begin a new attempt, so the later call wins and the
 * older one stops at its next stale check. Select changes the place and starts connect again when
 * a connection is up or coming up.
 */
#include "engine/preview_engine.h"

#include "api/service_api.h"
#include "engine/engine_run.h"
#include "engine/wait.h"

namespace kivo {

namespace {
using std::chrono::milliseconds;
// An undisturbed connect reaches on after 2300 + 3 * 330 + 260 = 3550 ms.
constexpr milliseconds connecting{2300};
constexpr milliseconds eachProof{330};
constexpr milliseconds beforeOn{260};
constexpr milliseconds disconnecting{900};
}  // namespace

PreviewEngine::PreviewEngine() : Engine(/*preview=*/true) {}

void PreviewEngine::_setNumber(std::optional<QString> number, bool fresh) {
  AccountView account = state().account();
  // Read before the move below, which leaves `number` unfit for this test.
  account.plan.devices = number ? 1 : 0;
  account.number = std::move(number);
  account.fresh = fresh;
  mutableState().setAccount(std::move(account));
}

QCoro::Task<> PreviewEngine::connect() {
  const EngineRun run = attempts().begin();
  EngineState& state = mutableState();
  state.enter(Phase::connecting);
  co_await wait(connecting);
  if (run.stale()) co_return;
  state.enter(Phase::checking);
  for (int proof = 1; proof <= 3; ++proof) {
    co_await wait(eachProof);
    // Checked after each wait, so a superseded run cannot add its proofs to the newer attempt's
    // count.
    if (run.stale()) co_return;
    state.countChecks(proof);
  }
  co_await wait(beforeOn);
  if (run.stale()) co_return;
  state.enter(Phase::on);
}

QCoro::Task<> PreviewEngine::disconnect() {
  const EngineRun run = attempts().begin();
  mutableState().enter(Phase::disconnecting);
  co_await wait(disconnecting);
  if (run.stale()) co_return;
  mutableState().enter(Phase::off);
}

void PreviewEngine::select(const Place& place) {
  if (place == this->place()) return;
  Choices choices = state().choices();
  choices.place = place;
  mutableState().setChoices(std::move(choices));
  // While off or disconnecting, the place is only stored for the next connect.
  if (phase() == Phase::on || phase() == Phase::checking || phase() == Phase::connecting) {
    connect();
  }
}

QCoro::Task<> PreviewEngine::locate() {
  // Locating begins no attempt, so it never cancels a connect under way; the run goes stale only
  // when the engine is gone.
  const EngineRun run = attempts().run();
  const std::optional<Seen> seen = co_await readSeen(_api);
  if (run.stale() || !seen) co_return;
  mutableState().setSeen(*seen);
}

QCoro::Task<Engine::ErrorText> PreviewEngine::makeNumber() {
  _setNumber(QString::fromLatin1(previewNumber), /*fresh=*/true);
  co_return std::nullopt;
}

QCoro::Task<Engine::ErrorText> PreviewEngine::useNumber(QString text) {
  // Keeps the fresh flag as it was; only makeNumber raises it here.
  _setNumber(std::move(text), fresh());
  co_return std::nullopt;
}

QCoro::Task<> PreviewEngine::forgetNumber() {
  _setNumber(std::nullopt, fresh());
  co_return;
}

QCoro::Task<> PreviewEngine::refreshAccount() {
  co_return;
}

QCoro::Task<CheckoutResult> PreviewEngine::checkout(QString) {
  // The empty address comes with an error text, so failed() is true.
  co_return CheckoutResult{{}, QStringLiteral("The preview cannot take payments.")};
}

QCoro::Task<Engine::ErrorText> PreviewEngine::setRenewal(bool) {
  co_return std::nullopt;
}

QCoro::Task<> PreviewEngine::setConnectOnOpen(bool on) {
  Choices choices = state().choices();
  choices.connectOnOpen = on;
  mutableState().setChoices(std::move(choices));
  co_return;
}

QCoro::Task<> PreviewEngine::setStartWithWindows(bool on) {
  Choices choices = state().choices();
  choices.startup = on;
  mutableState().setChoices(std::move(choices));
  co_return;
}

}  // namespace kivo
