#include "kit/route.h"

#include <QWidget>
#include <utility>

#include "kit/snapshot.h"

namespace kivo {

// Whoever waits for this route learns that it is gone, however it went.
Route::~Route() {
  _finish({});
  delete _view;
}

QPixmap Route::picture(QPointF* at) {
  *at = QPointF(0, 0);
  return _view ? Snapshot::of(*_view) : QPixmap();
}

void Route::_finish(const QVariant& value) {
  if (_finished) return;
  _finished = true;
  if (_onFinished) std::exchange(_onFinished, {})(value);
  emit finished(value);
}

}  // namespace kivo
