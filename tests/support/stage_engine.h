#pragma once

#include "engine/preview_engine.h"

namespace kivo::test {

// A preview engine whose phase, place and position a test sets directly, each change
// notifying the readers as the real sequence would.
class StageEngine : public PreviewEngine {
 public:
  void setPhase(Phase phase) {
    _phase = phase;
    notify();
  }
  void setPlace(const Place& place) {
    _place = place;
    notify();
  }
  void setSeen(const Seen& seen) {
    _seen = seen;
    notify();
  }
};

}  // namespace kivo::test
