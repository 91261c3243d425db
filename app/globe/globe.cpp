#include "globe/globe.h"

#include <QPainter>

#include "globe/globe_assets.h"
#include "globe/globe_painter.h"
#include "globe/globe_state.h"

namespace kivo {

Globe::Globe(Engine& engine, QWidget* parent) : Globe(engine, GlobeAssets::shared(), parent) {}

Globe::Globe(Engine& engine, const GlobeAssets& assets, QWidget* parent)
    : QWidget(parent),
      _state(std::make_unique<GlobeState>(engine, assets, [this] { update(_drawnArea()); })) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// A frame repaints only the square that the ring and the globe cover, never what lies
// around it on the screen.
QRect Globe::_drawnArea() const {
  const double base = GlobePainter::baseRadius(size());
  const double reach = std::max(GlobePainter::ringReach, GlobePainter::earthReach) * base + 2;
  const QPointF middle(width() / 2.0, height() / 2.0);
  return QRectF(middle - QPointF(reach, reach), middle + QPointF(reach, reach)).toAlignedRect();
}

Globe::~Globe() = default;

void Globe::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  _state->build().paint(painter, size());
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
