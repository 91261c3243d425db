/*
 * Compares the run's own attempt number with the engine's current count.
 */
#include "engine/engine_run.h"

namespace kivo {

bool EngineRun::stale() const {
  if (!_attempts) return true;
  return _attempt != noAttempt && _attempts->_attempt != _attempt;
}

}  // namespace kivo
