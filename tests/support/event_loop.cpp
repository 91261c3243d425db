#include "support/event_loop.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace kivo::test {

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (done()) return true;
  const QDeadlineTimer deadline(limit, Qt::PreciseTimer);
  QEventLoop loop;
  // Polled rather than spun, so a loaded machine keeps its cores for the code under test.
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  poll.start();
  loop.exec();
  return done();
}

void runFor(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace kivo::test
