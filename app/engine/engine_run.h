#pragma once

#include <QObject>
#include <QPointer>

namespace kivo {

class Attempts;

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
  friend class Attempts;
  static constexpr int noAttempt = -1;
  EngineRun(Attempts* attempts, int attempt) : _attempts(attempts), _attempt(attempt) {}

  QPointer<Attempts> _attempts;
  int _attempt;
};

// The engine's count of connection attempts: a newer connect or disconnect wins over every
// run of an older one. It lives as long as its engine.
class Attempts : public QObject {
  Q_OBJECT

 public:
  // A new connection attempt: any run begun before it is superseded from now on.
  EngineRun begin() { return EngineRun(this, ++_attempt); }
  // A run within the attempt under way: the next attempt supersedes it.
  EngineRun join() { return EngineRun(this, _attempt); }
  // A run that only has to notice that the engine is gone.
  EngineRun run() { return EngineRun(this, EngineRun::noAttempt); }

 private:
  friend class EngineRun;
  int _attempt = 0;
};

}  // namespace kivo
