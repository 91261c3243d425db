#include "engine/real_engine.h"

namespace kivo {

// The daemon, the service client and the state files are not wired in yet: every operation
// leaves the state as it is.

RealEngine::RealEngine(QString daemonPath)
    : Engine(/*preview=*/false), _daemonPath(std::move(daemonPath)) {}

QCoro::Task<> RealEngine::load() { co_return; }
QCoro::Task<> RealEngine::connect() { co_return; }
QCoro::Task<> RealEngine::disconnect() { co_return; }
void RealEngine::select(const Place&) {}
QCoro::Task<> RealEngine::locate() { co_return; }
QCoro::Task<Engine::ErrorText> RealEngine::makeNumber() { co_return std::nullopt; }
QCoro::Task<Engine::ErrorText> RealEngine::useNumber(QString) { co_return std::nullopt; }
QCoro::Task<> RealEngine::forgetNumber() { co_return; }
QCoro::Task<> RealEngine::refreshAccount() { co_return; }
QCoro::Task<CheckoutResult> RealEngine::checkout(QString) { co_return CheckoutResult{}; }
QCoro::Task<Engine::ErrorText> RealEngine::setRenewal(bool) { co_return std::nullopt; }
QCoro::Task<> RealEngine::setConnectOnOpen(bool) { co_return; }
QCoro::Task<> RealEngine::setStartWithWindows(bool) { co_return; }

}  // namespace kivo
