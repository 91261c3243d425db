/*
 * Imitates a connection with timed waits: each step writes the shared fields, then notifies the
 * listeners. Connecting and disconnecting both begin a new attempt, so the latest call wins and an
 * older one stops at the check after its current wait. Account and settings calls finish without
 * waiting and change at most fields in memory.
 */
#include "engine/preview_engine.h"

#include "api/service_api.h"
#include "engine/engine_run.h"
#include "engine/wait.h"

namespace kivo {

namespace {
using std::chrono::milliseconds;
constexpr milliseconds connecting{2300};
constexpr milliseconds eachProof{330};
constexpr milliseconds beforeOn{260};
constexpr milliseconds disconnecting{900};
}  // namespace

PreviewEngine::PreviewEngine() : Engine(/*preview=*/true) {}

void PreviewEngine::_set(Phase phase) {
  _phase = phase;
  notify();
}

// Leaves notifying to the callers, so `makeNumber` can set `_fresh` too before listeners run.
void PreviewEngine::_setNumber(std::optional<QString> number) {
  _number = std::move(number);
  _devices = _number ? 1 : 0;
}

QCoro::Task<> PreviewEngine::connect() {
  const EngineRun run = beginAttempt();
  _checks = 0;
  _set(Phase::connecting);
  co_await wait(connecting);
  if (run.stale()) co_return;
  _set(Phase::checking);
  for (int proof = 1; proof <= 3; ++proof) {
    co_await wait(eachProof);
    if (run.stale()) co_return;
    _checks = proof;
    notify();
  }
  // Undisturbed, `on` follows the call after 2300 + 3 × 330 + 260 = 3550 ms.
  co_await wait(beforeOn);
  if (run.stale()) co_return;
  _set(Phase::on);
}

QCoro::Task<> PreviewEngine::disconnect() {
  const EngineRun run = beginAttempt();
  _set(Phase::disconnecting);
  co_await wait(disconnecting);
  if (run.stale()) co_return;
  _checks = 0;
  _set(Phase::off);
}

void PreviewEngine::select(const Place& place) {
  if (place == _place) return;
  _place = place;
  notify();
  // The new attempt supersedes the one under way and starts again from zero checks. While off or
  // disconnecting, only the place changes.
  if (_phase == Phase::on || _phase == Phase::checking || _phase == Phase::connecting) {
    connect();
  }
}

QCoro::Task<> PreviewEngine::locate() {
  // Not an attempt: connecting or disconnecting meanwhile leaves this answer valid.
  const EngineRun run = beginRun();
  const std::optional<Seen> seen = co_await readSeen();
  if (run.stale() || !seen) co_return;
  _seen = *seen;
  notify();
}

QCoro::Task<Engine::ErrorText> PreviewEngine::makeNumber() {
  _setNumber(QString::fromLatin1(previewNumber));
  _fresh = true;
  notify();
  co_return std::nullopt;
}

QCoro::Task<Engine::ErrorText> PreviewEngine::useNumber(QString text) {
  _setNumber(std::move(text));
  notify();
  co_return std::nullopt;
}

QCoro::Task<> PreviewEngine::forgetNumber() {
  _setNumber(std::nullopt);
  notify();
  co_return;
}

QCoro::Task<> PreviewEngine::refreshAccount() { co_return; }

QCoro::Task<CheckoutResult> PreviewEngine::checkout(QString) {
  co_return CheckoutResult{{}, QStringLiteral("The preview cannot take payments.")};
}

QCoro::Task<Engine::ErrorText> PreviewEngine::setRenewal(bool) { co_return std::nullopt; }

QCoro::Task<> PreviewEngine::setConnectOnOpen(bool on) {
  _connectOnOpen = on;
  notify();
  co_return;
}

QCoro::Task<> PreviewEngine::setStartWithWindows(bool on) {
  _startup = on;
  notify();
  co_return;
}

}  // namespace kivo
