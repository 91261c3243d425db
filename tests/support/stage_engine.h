#pragma once

#include "engine/preview_engine.h"

namespace kivo::test {

// An engine whose phase, place and position a test sets directly, each change notifying the
// readers as the real sequence would. The connection's fields are staged as a whole: checks
// set before the phase that shows them count once it does.
template <typename Base>
class Staged : public Base {
 public:
  using Base::Base;

  void setPhase(Phase phase) {
    _staged.restoring = false;
    _staged.phase = phase;
    _stage();
  }
  // A lost connection being brought back, in `phase`.
  void setRestoring(Phase phase) {
    _staged.restoring = true;
    _staged.phase = phase;
    _stage();
  }
  void setChecks(int checks) {
    _staged.checks = checks;
    _stage();
  }
  void setMessage(std::optional<QString> message) {
    _staged.message = std::move(message);
    _stage();
  }
  void setPlace(const Place& place) {
    Choices choices = this->state().choices();
    choices.place = place;
    _set([&](EngineState& state) { state.setChoices(std::move(choices)); });
  }
  void setSeen(const Seen& seen) {
    _set([&](EngineState& state) { state.setSeen(seen); });
  }
  void setPro(bool pro) {
    AccountView account = this->state().account();
    account.plan.pro = pro;
    _set([&](EngineState& state) { state.setAccount(std::move(account)); });
  }

 private:
  // Every staged step notifies, as each step of the real sequence does.
  template <typename Change>
  void _set(Change change) {
    EngineState& state = this->mutableState();
    EngineState::Batch batch(state);
    change(state);
    state.notifySettled();
  }
  void _stage() {
    _set([&](EngineState& state) { state.setConnection(_staged); });
  }

  ConnectionView _staged;
};

// The preview engine, staged.
using StageEngine = Staged<PreviewEngine>;

}  // namespace kivo::test
