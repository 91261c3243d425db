#pragma once

#include <QColor>
#include <QRectF>
#include <array>

#include "globe/v3.h"
#include "model/phase.h"

class QPainter;

namespace kivo {

class GlobeRenderer;

// The globe's uniforms, in the shader's order: canvas width and height, the right, up and
// forward vectors of the view, the sun, the globe's radius, the emphasis.
using GlobeUniforms = std::array<float, 16>;

// One frame of the globe: what to draw, made anew for every frame.
struct GlobePainter {
  GlobeRenderer* shader = nullptr;  // none: the earth is a shaded disc
  V3 center{0, 0, 1};
  V3 sun{0, 0, 1};
  double zoom = 1;
  double time = 0;          // seconds: the pulses
  double ringTime = 0;      // seconds: the ring, which moves on only by whole repaints
  double earthOpacity = 1;  // the earth over the plain disc while it fades in
  double tone = 0;
  bool flying = false;
  Phase phase = Phase::off;

  // Draws the earth, the tick ring and the marker on a canvas of `size` at the origin;
  // `exposed`, when given, is the part that needs it.
  void paint(QPainter& painter, QSizeF size, const QRectF& exposed = {}) const;

  // The parts of a frame, in painting order.
  GlobeUniforms uniforms(QSizeF size) const;
  void paintDisc(QPainter& painter, QSizeF size) const;
  void paintTicks(QPainter& painter, QSizeF size) const;
  void paintMarker(QPainter& painter, QSizeF size) const;

  // The base radius of the ring; the globe's radius is this times `zoom`.
  static double baseRadius(QSizeF size);
  // How far the long ticks and the largest globe with its air reach, in base radii.
  static constexpr double ringInner = 1.185;
  static constexpr double ringReach = 1.225;
  static constexpr double earthReach = 1.06 * 1.08;
  // How far the glow and the largest pulse reach from the centre, soft edges included, px.
  static constexpr double markerReach = 28;
  static constexpr double ringTurn = 0.035;  // radians per second, clockwise on screen
  // Whether `area` lies wholly inside the ring.
  static bool insideRing(const QRectF& area, QSizeF size);
  // The marker's colour: rose at tone 0, gold at 0.5, mint at 1.
  QColor stateColor() const;

 private:
  bool _protected() const { return phase == Phase::on || phase == Phase::checking; }
};

}  // namespace kivo
