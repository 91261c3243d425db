/*
 * Paints one frame of the globe from values set beforehand, back to front: the earth, the ring of
 * ticks, then the state marker. The earth comes from the shader where there is one; a shaded disc
 * lies under it while it fades in and stands in for it when it can't be drawn. Earth and ring
 * scale with the canvas through one base radius, while the marker keeps its size in pixels.
 */
#include "globe/globe_painter.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

#include "globe/globe_renderer.h"
#include "kit/animated_color.h"
#include "kit/motion.h"
#include "theme/kv.h"

namespace kivo {

namespace {

constexpr int tickCount = 120;
constexpr double pulseRate = 0.42;  // pulses per second

QPointF middle(QSizeF size) {
  return {size.width() / 2, size.height() / 2};
}

}  // namespace

// On a 200 by 300 canvas this is 80, so the long ticks end at 98, just inside the half width of
// 100.
double GlobePainter::baseRadius(QSizeF size) {
  return std::min(size.width(), size.height()) / 2 * 0.8;
}

// Each half of the tone range is stretched to a full blend: 0.75 gives 0.5, midway from gold to
// mint.
QColor GlobePainter::stateColor() const {
  if (tone >= 0.5) return AnimatedColor::mix(Kv::gold, Kv::mint, 2 * tone - 1);
  return AnimatedColor::mix(Kv::rose, Kv::gold, 2 * tone);
}

void GlobePainter::paint(QPainter& painter, QSizeF size, const QRectF& exposed) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const bool fading = shader && earthOpacity < 1;
  if (!shader || fading) paintDisc(painter, size);
  if (shader) {
    painter.setOpacity(earthOpacity);
    const bool drawn = shader->draw(painter, uniforms(size), size);
    painter.setOpacity(1);
    // While fading, the disc is already underneath; painting it here too would cover nothing new.
    if (!drawn && !fading) paintDisc(painter, size);
  }
  // A repaint of the marker alone lies inside the ring, whose 120 strokes would cost more
  // than the rest of such a frame.
  if (exposed.isNull() || !insideRing(exposed, size)) paintTicks(painter, size);
  paintMarker(painter, size);
  painter.restore();
}

// Measures the corner farthest from the centre; the spare pixel keeps clear of the ticks' soft
// edges.
bool GlobePainter::insideRing(const QRectF& area, QSizeF size) {
  const QPointF c = middle(size);
  const double farX = std::max(std::abs(area.left() - c.x()), std::abs(area.right() - c.x()));
  const double farY = std::max(std::abs(area.top() - c.y()), std::abs(area.bottom() - c.y()));
  return std::hypot(farX, farY) < ringInner * baseRadius(size) - 1;
}

// The order must match the slots by which the program uploads them. The renderer redraws its last
// picture while these values and the scale are unchanged, so whatever alters the earth's look has
// to be in here.
GlobeUniforms GlobePainter::uniforms(QSizeF size) const {
  const double phi = center.lat();
  const double lambda = center.lon();
  const auto f = [](double value) { return static_cast<float>(value); };
  return {f(size.width()),
          f(size.height()),
          f(std::cos(lambda)),
          0.0f,
          f(-std::sin(lambda)),
          f(-std::sin(lambda) * std::sin(phi)),
          f(std::cos(phi)),
          f(-std::sin(phi) * std::cos(lambda)),
          f(center.x),
          f(center.y),
          f(center.z),
          f(sun.x),
          f(sun.y),
          f(sun.z),
          f(baseRadius(size) * zoom),
          _protected() ? 1.25f : 1.0f};
}

// Uses the same zoomed radius as the shader, so the outlines agree during the fade.
void GlobePainter::paintDisc(QPainter& painter, QSizeF size) const {
  const double radius = baseRadius(size) * zoom;
  const QPointF c = middle(size);
  QRadialGradient shade(c - QPointF(0.3 * radius, 0.3 * radius), 1.4 * radius);
  shade.setColorAt(0, Kv::raised);
  shade.setColorAt(1, QColor::fromRgb(0x061A1A));
  painter.setPen(Qt::NoPen);
  painter.setBrush(shade);
  painter.drawEllipse(c, radius, radius);
}

void GlobePainter::paintTicks(QPainter& painter, QSizeF size) const {
  const double r0 = baseRadius(size);
  const QPointF c = middle(size);
  std::array<QLineF, tickCount> ticks;
  for (int i = 0; i < tickCount; ++i) {
    // Ticks stand 3 degrees apart, and with y pointing down a growing angle turns clockwise.
    const double angle = i * 2 * std::numbers::pi / tickCount + ringTurn * ringTime;
    const QPointF way(std::cos(angle), std::sin(angle));
    const double outer = i % 10 == 0 ? ringReach : 1.202;
    ticks[i] = QLineF(c + way * (ringInner * r0), c + way * (outer * r0));
  }
  painter.setPen(QPen(_protected() ? Kv::alpha(Kv::mint, 0.55) : Kv::alpha(Kv::muted, 0.32), 1));
  painter.drawLines(ticks.data(), tickCount);
}

void GlobePainter::paintMarker(QPainter& painter, QSizeF size) const {
  const QPointF c = middle(size);
  const QColor k = stateColor();

  QRadialGradient glow(c, 26);
  glow.setColorAt(0, Kv::alpha(k, 0.34));
  glow.setColorAt(1, Kv::alpha(k, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(c, 26.0, 26.0);

  // Without this the circles below would be filled with the glow.
  painter.setBrush(Qt::NoBrush);
  if (flying) {
    painter.setPen(QPen(Kv::alpha(k, 0.8), 1.5));
    painter.drawEllipse(c, 11.0, 11.0);
  } else {
    static const QEasingCurve easeOut = Motions::ease();
    for (double offset : {0.0, 0.5}) {
      // The two pulses run half a cycle apart: at time 1 they are at 0.42 and 0.92. Each has faded
      // to nothing when it wraps, so the jump back to radius 6 doesn't show.
      const double m = std::fmod(offset + pulseRate * time, 1.0);
      const double radius = 6 + 20 * easeOut.valueForProgress(m);
      painter.setPen(QPen(Kv::alpha(k, (1 - m) * 0.7), 1.5));
      painter.drawEllipse(c, radius, radius);
    }
  }

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgb(0x041716));
  painter.drawEllipse(c, 7.4, 7.4);
  painter.setBrush(k);
  painter.drawEllipse(c, 5.4, 5.4);
  painter.setBrush(QColor::fromRgba(0xCCFFFFFF));
  painter.drawEllipse(c - QPointF(1.6, 1.6), 1.5, 1.5);
}

}  // namespace kivo
