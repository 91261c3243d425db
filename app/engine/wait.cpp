#include "engine/wait.h"

#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace kivo {

QCoro::Task<> wait(int ms) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);  // coarse timers may fire up to 5% early
  timer.start(ms);
  co_await timer;
}

}  // namespace kivo
