#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace kivo::test {

// Counts the timer events the whole application delivers while it lives: a window at rest
// must get none.
class TimerEvents : public QObject {
 public:
  TimerEvents() { QCoreApplication::instance()->installEventFilter(this); }
  ~TimerEvents() override { QCoreApplication::instance()->removeEventFilter(this); }

  int count() const { return _count; }
  void reset() { _count = 0; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Timer) ++_count;
    return false;
  }

 private:
  int _count = 0;
};

}  // namespace kivo::test
