#pragma once

#include <QPointer>

namespace kivo {

class Engine;

// One run of an asynchronous engine operation. After every wait the run asks `stale()`:
// true when the engine is gone or, for a connection attempt, a newer attempt began.
// A stale run returns at once without touching any field:
//
//   co_await wait(300);
//   if (run.stale()) co_return;
class EngineRun {
 public:
  bool stale() const;

 private:
  friend class Engine;
  static constexpr int noAttempt = -1;
  EngineRun(Engine* engine, int attempt) : _engine(engine), _attempt(attempt) {}

  QPointer<Engine> _engine;
  int _attempt;
};

}  // namespace kivo
