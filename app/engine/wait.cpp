#include "engine/wait.h"

#include <qcoro/qcorotimer.h>
#include <QTimer>

namespace kivo {

QCoro::Task<> wait(std::chrono::milliseconds span) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);  // coarse timers may fire up to 5% early
  timer.start(span);
  co_await timer;
}

}  // namespace kivo
