/*
 * Holds what readers see and tells the listeners when it changes. The connection's transitions
 * edit a copy and hand it to _setConnection(), which applies the shared rules; like the other
 * setters, it drops a value equal to the current one. What remains reaches _changed(), which
 * notifies at once or, while a Batch lives, leaves a mark for the end of the last one.
 */
#include "model/engine_state.h"

#include <algorithm>

namespace kivo {

EngineState::EngineState(Place place) {
  _choices.place = std::move(place);
}

void EngineState::enter(Phase phase, std::optional<QString> message) {
  ConnectionView next = _connection;
  if (phase == Phase::connecting || phase == Phase::checking) next.checks = 0;
  next.phase = phase;
  next.message = std::move(message);
  // Only the proofs of a connection being brought back keep it being brought back.
  if (phase != Phase::checking) next.restoring = false;
  _setConnection(std::move(next));
}

void EngineState::hold(QString message) {
  // A following enter() with checking keeps the restoring flag set here; with another phase,
  // connecting included, it clears it.
  _setConnection({Phase::connecting, 0, true, std::move(message)});
}

void EngineState::countChecks(int checks) {
  ConnectionView next = _connection;
  next.checks = checks;
  _setConnection(std::move(next));
}

void EngineState::say(std::optional<QString> message) {
  ConnectionView next = _connection;
  next.message = std::move(message);
  _setConnection(std::move(next));
}

void EngineState::_setConnection(ConnectionView next) {
  // No proof counts without a tunnel.
  if (next.phase == Phase::off) next.checks = 0;
  // Clamped before the comparison, so a count of 5 on top of a stored 3 becomes 3 and notifies
  // nobody.
  next.checks = std::clamp(next.checks, 0, 3);
  if (next == _connection) return;
  _connection = std::move(next);
  _changed();
}

void EngineState::setAccount(AccountView account) {
  if (account == _account) return;
  _account = std::move(account);
  _changed();
}

void EngineState::setChoices(Choices choices) {
  if (choices == _choices) return;
  _choices = std::move(choices);
  _changed();
}

void EngineState::setSeen(Seen seen) {
  if (seen == _seen) return;
  _seen = std::move(seen);
  _changed();
}

EngineState::Batch::Batch(EngineState& state) : _state(state) {
  ++_state._batches;
}

EngineState::Batch::~Batch() {
  // Batches may nest: the count reaches 0 only with the last one, and without a pending change
  // nothing is sent.
  if (--_state._batches == 0 && _state._pending) _state._notify();
}

void EngineState::_changed() {
  if (_batches > 0) {
    _pending = true;
    return;
  }
  _notify();
}

EngineState::ListenerId EngineState::addListener(Listener listener) {
  const ListenerId id = _nextListenerId++;
  _listeners.emplace_back(id, std::move(listener));
  return id;
}

void EngineState::removeListener(ListenerId id) {
  std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

void EngineState::_notify() {
  // Cleared before the listeners run, so that a change one of them makes inside a Batch can set it
  // again.
  _pending = false;
  // A listener may add or remove listeners: walk a snapshot of ids, skip those removed meanwhile.
  std::vector<ListenerId> ids;
  ids.reserve(_listeners.size());
  for (const auto& entry : _listeners) ids.push_back(entry.first);
  for (ListenerId id : ids) {
    // Looked up afresh for each id, since a listener that adds or removes others can move the
    // entries. Those added during this walk are not in the snapshot and wait for the next
    // notification.
    auto it = std::find_if(_listeners.begin(), _listeners.end(),
                           [id](const auto& entry) { return entry.first == id; });
    if (it == _listeners.end()) continue;
    Listener listener = it->second;  // the listener may remove itself while it runs
    listener();
  }
}

}  // namespace kivo
