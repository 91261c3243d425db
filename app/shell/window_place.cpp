/*
 * Works out where a window goes, how large it is drawn and which screen matches a monitor, from
 * the rectangles passed in alone.
 */
#include "shell/window_place.h"

#include <algorithm>
#include <cmath>

namespace kivo {

QPoint windowPlace(const QRect& area, const QSize& frame, int margin) {
  // In a 1920 by 1040 area at 0,0, a 400 by 700 frame with margin 6 lands at 1514, 334.
  return {std::max(area.left(), area.x() + area.width() - frame.width() - margin),
          std::max(area.top(), area.y() + area.height() - frame.height() - margin)};
}

qreal fittingScale(qreal monitorScale, const QSize& workArea, const QSize& window) {
  // Truncated toward zero, as the host scales the window's size.
  const auto fits = [&](qreal scale) {
    return static_cast<int>(window.width() * scale) <= workArea.width() &&
           static_cast<int>(window.height() * scale) <= workArea.height();
  };
  if (workArea.isEmpty() || window.isEmpty() || fits(monitorScale)) return monitorScale;
  // In steps of one DPI, as the system's own scales are.
  constexpr int baseDpi = 96;
  // Integer division rounds down, so the result still fits: height 728 for an 800 window gives 87
  // DPI, scale 0.90625, 725 pixels.
  const int dpi = std::min(workArea.width() * baseDpi / window.width(),
                           workArea.height() * baseDpi / window.height());
  return std::max(dpi, 1) / qreal(baseDpi);
}

std::optional<qsizetype> screenShowing(const QRect& monitor, const QList<ScreenArea>& screens) {
  std::optional<qsizetype> best;
  qint64 bestCover = 0;
  for (qsizetype i = 0; i < screens.size(); ++i) {
    const ScreenArea& screen = screens[i];
    const QRect native(
        screen.geometry.topLeft(),
        QSize(static_cast<int>(std::lround(screen.geometry.width() * screen.scale)),
              static_cast<int>(std::lround(screen.geometry.height() * screen.scale))));
    const QRect cover = native.intersected(monitor);
    const qint64 size = cover.isEmpty() ? 0 : qint64(cover.width()) * cover.height();
    // Strictly greater, so the earlier screen wins a tie and one without overlap is never chosen.
    if (size > bestCover) {
      bestCover = size;
      best = i;
    }
  }
  return best;
}

}  // namespace kivo
