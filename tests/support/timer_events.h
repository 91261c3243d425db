#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <chrono>

namespace kivo::test {

// Counts the timer events the whole application delivers while it lives.
class TimerEvents : public QObject {
 public:
  TimerEvents() { QCoreApplication::instance()->installEventFilter(this); }
  ~TimerEvents() override { QCoreApplication::instance()->removeEventFilter(this); }

  int count() const { return _count; }

  // Runs the event loop for `span` without a timer of its own (it polls), and gives the
  // timer events that arrived meanwhile: a window at rest must get none.
  static int whileIdle(std::chrono::milliseconds span) {
    TimerEvents events;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QThread::msleep(2);
    }
    return events.count();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Timer) ++_count;
    return false;
  }

 private:
  int _count = 0;
};

}  // namespace kivo::test
