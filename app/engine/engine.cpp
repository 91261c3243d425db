#include "engine/engine.h"

#include "data/locations.h"

namespace kivo {

Engine::Engine(bool preview) : _state(freePlace()), _preview(preview) {}

Engine::~Engine() = default;

void Engine::setFresh(bool fresh) {
  AccountView account = _state.account();
  account.fresh = fresh;
  // Readers that clear it wait for the notification, changed or not.
  EngineState::Batch change(_state);
  _state.setAccount(std::move(account));
  _state.notifySettled();
}

}  // namespace kivo
