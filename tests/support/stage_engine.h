#pragma once

#include "engine/preview_engine.h"

namespace kivo::test {

// An engine whose phase, place and position a test sets directly, each change notifying the
// readers as the real sequence would.
template <typename Base>
class Staged : public Base {
 public:
  using Base::Base;

  void setPhase(Phase phase) {
    this->_restoring = false;
    this->_phase = phase;
    this->notify();
  }
  void setPlace(const Place& place) {
    this->_place = place;
    this->notify();
  }
  // A lost connection being brought back, in `phase`.
  void setRestoring(Phase phase) {
    this->_restoring = true;
    this->_phase = phase;
    this->notify();
  }
  void setSeen(const Seen& seen) {
    this->_seen = seen;
    this->notify();
  }
};

// The preview engine, staged.
using StageEngine = Staged<PreviewEngine>;

}  // namespace kivo::test
