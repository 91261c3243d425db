/*
 * Builds the shared easing curves and keeps one process-wide slowdown factor, which scaled()
 * applies to durations.
 */
#include "kit/motion.h"

#include <QPointF>
#include <cmath>

namespace kivo {

namespace {

double& slowdownFactor() {
  static double factor = 1.0;
  return factor;
}

QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The curve starts at (0, 0) and ends at (1, 1); only the two control points vary.
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
  return curve;
}

}  // namespace

QEasingCurve Motions::standard() {
  return bezier(0.16, 1.0, 0.3, 1.0);
}
QEasingCurve Motions::easeInCubic() {
  return bezier(0.55, 0.055, 0.675, 0.19);
}
QEasingCurve Motions::easeInOutCubic() {
  return bezier(0.645, 0.045, 0.355, 1.0);
}
QEasingCurve Motions::ease() {
  return bezier(0.25, 0.1, 0.25, 1.0);
}
QEasingCurve Motions::linear() {
  return QEasingCurve(QEasingCurve::Linear);
}

void Motions::setSlowdown(double factor) {
  // Negative factors become 0, which means off.
  slowdownFactor() = factor > 0 ? factor : 0.0;
}

double Motions::slowdown() {
  return slowdownFactor();
}

int Motions::scaled(int ms) {
  if (!enabled()) return 0;
  // With a factor of 1.5, 220 ms becomes 330; a fraction is rounded to the nearest millisecond.
  return static_cast<int>(std::lround(ms * slowdownFactor()));
}

}  // namespace kivo
