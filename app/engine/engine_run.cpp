/*
 * A run with `noAttempt` goes stale only when its engine is destroyed.
 */
#include "engine/engine_run.h"

#include "engine/engine.h"

namespace kivo {

bool EngineRun::stale() const {
  if (!_engine) return true;
  return _attempt != noAttempt && _engine->_attempt != _attempt;
}

}  // namespace kivo
