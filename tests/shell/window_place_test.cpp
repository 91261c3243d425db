// Where the shell shows the window, and which screen shows a monitor, as functions of geometries
// alone: no display is needed to hold them at every scale.
#include <gtest/gtest.h>

#include "shell/shell.h"
#include "shell/window_place.h"

namespace kivo {
namespace {

// The work area of a 1920 x 1080 monitor with a task bar of 48 of the system's pixels at
// 100 %, in logical pixels as the toolkit reports it: the top-left corner stays in the
// system's pixels.
QRect workArea(QPoint origin, qreal scale) {
  return {origin, QSize(qRound(1920 / scale), qRound(1080 / scale) - 48)};
}

TEST(WindowPlace, TheWindowStaysInTheWorkAreaAtEveryScale) {
  const QSize frame(416, 676);
  struct Case {
    qreal scale;
    QPoint origin;
    QPoint expected;
  };
  for (const Case& screen : {
           Case{1.0, {0, 0}, {1498, 350}},
           Case{1.25, {0, 0}, {1114, 134}},
           // Room for the window but not for the margin below it.
           Case{1.5, {0, 0}, {858, 0}},
           // Taller than the work area: the head stays on the screen.
           Case{1.75, {0, 0}, {675, 0}},
           Case{2.0, {0, 0}, {538, 0}},
           Case{2.25, {0, 0}, {431, 0}},
           Case{2.5, {0, 0}, {346, 0}},
           // A primary monitor placed right of and above another one.
           Case{1.75, {1920, -300}, {2595, -300}},
           Case{1.0, {-1920, 200}, {-422, 550}},
       }) {
    SCOPED_TRACE(screen.scale);
    SCOPED_TRACE(screen.origin.y());
    const QRect area = workArea(screen.origin, screen.scale);
    const QPoint place = windowPlace(area, frame, Shell::edgeMargin);
    EXPECT_EQ(place, screen.expected);
    EXPECT_GE(place.x(), area.left());
    EXPECT_GE(place.y(), area.top());
    if (frame.height() <= area.height()) {
      EXPECT_TRUE(area.contains(QRect(place, frame)));
    }
  }
}

TEST(ScreenShowing, TheScreenCoveringTheMonitorIsChosenWhateverItsScale) {
  // A 1920 x 1080 monitor at 100 % and a 3840 x 2160 one at 200 % right of it; in logical
  // pixels the second one ends where its system pixels are only half way.
  const QList<ScreenArea> screens = {{QRect(0, 0, 1920, 1080), 1.0},
                                     {QRect(1920, 0, 1920, 1080), 2.0}};
  struct Case {
    QRect monitor;
    std::optional<qsizetype> expected;
  };
  for (const Case& monitor : {
           Case{QRect(0, 0, 1920, 1080), 0},
           Case{QRect(1920, 0, 3840, 2160), 1},
           // Where the toolkit's logical geometry of the second screen no longer reaches.
           Case{QRect(3840, 1080, 1920, 1080), 1},
           Case{QRect(-2560, 0, 2560, 1440), std::nullopt},
       }) {
    SCOPED_TRACE(monitor.monitor.x());
    EXPECT_EQ(screenShowing(monitor.monitor, screens), monitor.expected);
  }

  // A monitor at 150 % left of the primary one, at negative coordinates.
  const QList<ScreenArea> left = {{QRect(0, 0, 1920, 1080), 1.0},
                                  {QRect(-2560, -200, 1707, 960), 1.5}};
  EXPECT_EQ(screenShowing(QRect(-2560, -200, 2560, 1440), left), 1);
  EXPECT_EQ(screenShowing(QRect(0, 0, 1920, 1080), left), 0);
}

}  // namespace
}  // namespace kivo
