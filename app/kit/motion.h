#pragma once

#include <QEasingCurve>

namespace kivo {

// How one change moves: its duration and curve.
struct Motion {
  int ms;
  QEasingCurve curve;
};

// The client's durations and curves, and the one switch that slows every animation down or
// turns them all off (tests, the gallery, debugging).
class Motions {
 public:
  // Cubic Bézier (0.16, 1.0), (0.3, 1.0): fast start, long soft landing.
  static QEasingCurve standard();
  static QEasingCurve easeInCubic();
  static QEasingCurve easeInOutCubic();
  // Cubic Bézier (0.25, 0.1), (0.25, 1.0): quick out, gentle end.
  static QEasingCurve ease();
  static QEasingCurve linear();

  static Motion quick() { return {220, standard()}; }    // hover, press, tips, labels
  static Motion medium() { return {420, standard()}; }   // switches, pages, keyed children
  static Motion slow() { return {700, standard()}; }     // the strike line
  static Motion away() { return {320, easeInCubic()}; }  // pages and sheets leaving

  // 1 is normal, 4 four times slower, 0 turns animations off: values jump to their targets.
  static void setSlowdown(double factor);
  static double slowdown();
  static bool enabled() { return slowdown() > 0; }
  // A duration as the switch wants it.
  static int scaled(int ms);
};

}  // namespace kivo
