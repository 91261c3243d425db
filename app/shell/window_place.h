#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace kivo {

// Where a window of outer size `frame` shows in the work area `area`: its bottom-right corner
// `margin` in from the area's, pulled back so that it never starts left of or above the area.
// A window larger than the area keeps its head, and the strip that drags it, on the screen.
QPoint windowPlace(const QRect& area, const QSize& frame, int margin);

// The scale at which a window of `window` logical pixels is drawn on a monitor of
// `monitorScale` whose work area is `workArea` of the system's pixels: the monitor's own where
// the window fits there, else the largest whole-DPI scale at which it does, below 1.0 only where
// even 1.0 does not fit.
qreal fittingScale(qreal monitorScale, const QSize& workArea, const QSize& window);

// A screen as the toolkit reports it: the top-left corner in the system's pixels, the size in
// logical pixels, and the scale between the two.
struct ScreenArea {
  QRect geometry;
  qreal scale = 1.0;
};

// Which of `screens` shows the monitor of `monitor` (the system's pixels): the one that
// covers most of it; none when none overlaps it.
std::optional<qsizetype> screenShowing(const QRect& monitor, const QList<ScreenArea>& screens);

}  // namespace kivo
