#include "engine/engine.h"

#include <algorithm>

#include "data/locations.h"
#include "engine/engine_run.h"

namespace kivo {

Engine::Engine(bool preview) : _place(freePlace()), _preview(preview) {}

Engine::~Engine() = default;

void Engine::setFresh(bool fresh) {
  _fresh = fresh;
  notify();
}

Engine::ListenerId Engine::addListener(Listener listener) {
  const ListenerId id = _nextListenerId++;
  _listeners.emplace_back(id, std::move(listener));
  return id;
}

void Engine::removeListener(ListenerId id) {
  std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

void Engine::notify() {
  // A listener may add or remove listeners: walk a snapshot of ids, skip those removed meanwhile.
  std::vector<ListenerId> ids;
  ids.reserve(_listeners.size());
  for (const auto& entry : _listeners) ids.push_back(entry.first);
  for (ListenerId id : ids) {
    auto it = std::find_if(_listeners.begin(), _listeners.end(),
                           [id](const auto& entry) { return entry.first == id; });
    if (it == _listeners.end()) continue;
    Listener listener = it->second;  // the listener may remove itself while it runs
    listener();
  }
}

EngineRun Engine::beginAttempt() { return EngineRun(this, ++_attempt); }

EngineRun Engine::beginRun() { return EngineRun(this, EngineRun::noAttempt); }

EngineRun Engine::joinAttempt() { return EngineRun(this, _attempt); }

}  // namespace kivo
