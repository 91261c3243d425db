#include "globe/globe.h"

#include <qcoro/qcorotimer.h>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "globe/globe_assets.h"
#include "globe/globe_painter.h"
#include "globe/globe_state.h"
#include "os/start_marks.h"

namespace kivo {

Globe::Globe(Engine& engine, QWidget* parent) : Globe(engine, GlobeAssets::shared(), parent) {}

Globe::Globe(Engine& engine, GlobeAssets& assets, QWidget* parent)
    : QWidget(parent),
      _assets(assets),
      _state(std::make_unique<GlobeState>(engine, assets,
                                          [this](GlobeRepaint part) { update(_area(part)); })) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// A frame repaints only the square that the ring and the globe cover, never what lies
// around it on the screen; at rest often only the marker's square.
QRect Globe::_area(GlobeRepaint part) const {
  const double reach = part == GlobeRepaint::marker
                           ? GlobePainter::markerReach
                           : std::max(GlobePainter::ringReach, GlobePainter::earthReach) *
                                     GlobePainter::baseRadius(size()) +
                                 2;
  const QPointF middle(width() / 2.0, height() / 2.0);
  return QRectF(middle - QPointF(reach, reach), middle + QPointF(reach, reach)).toAlignedRect();
}

Globe::~Globe() = default;

void Globe::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const GlobePainter frame = _state->build();
  frame.paint(painter, size(), event->rect());
  // The frame is on the screen once this paint has been flushed, by the next turn.
  if (frame.shader && startMarksWanted()) {
    const bool whole = frame.earthOpacity >= 1;
    QTimer::singleShot(0, [whole] {
      markStart("earth");
      if (whole) markStart("earth-whole");
    });
  }
  if (isVisible() && !_earthQueued && _state->earthPending()) {
    _earthQueued = true;
    _makeEarth();
  }
}

// The earth's OpenGL is made only for a globe on screen, and after its first frame: the
// window shows at once, with the plain disc if need be, which the earth then fades over. The
// images are decoded first where a hidden start left them.
QCoro::Task<> Globe::_makeEarth() {
  QPointer<Globe> alive(this);
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!alive) co_return;
  co_await _assets.fill();
  if (!alive) co_return;
  _state->makeEarth();
}

void Globe::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _state->startFrames();
}

void Globe::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _state->stopFrames();
}

}  // namespace kivo
