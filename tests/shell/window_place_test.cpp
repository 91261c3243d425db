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

TEST(FittingScale, TheWindowIsDrawnAtTheLargestScaleThatFitsTheWorkArea) {
  const QSize window(416, 676);
  // Monitors with a task bar of 40 pixels at 100 %, which grows with the scale; the scale
  // expected in DPI.
  struct Case {
    QSize monitor;
    int dpi;
    int expected;
  };
  for (const Case& screen : {
           Case{{1920, 1080}, 96, 96},
           Case{{1920, 1080}, 120, 120},
           Case{{1920, 1080}, 144, 144},
           // 1183 pixels on a work area of 1010.
           Case{{1920, 1080}, 168, 143},
           Case{{1920, 1080}, 192, 142},
           Case{{1920, 1080}, 216, 140},
           Case{{1920, 1080}, 240, 139},
           Case{{2560, 1440}, 96, 96},
           Case{{2560, 1440}, 168, 168},
           Case{{2560, 1440}, 192, 192},
           Case{{2560, 1440}, 216, 191},
           Case{{2560, 1440}, 240, 190},
           Case{{3840, 2160}, 96, 96},
           Case{{3840, 2160}, 144, 144},
           Case{{3840, 2160}, 192, 192},
           Case{{3840, 2160}, 240, 240},
           // Not even at 100 %: smaller still, and by the narrower side.
           Case{{1024, 600}, 96, 79},
           Case{{400, 1080}, 96, 92},
       }) {
    const qreal scale = screen.dpi / 96.0;
    const QSize area(screen.monitor.width(), screen.monitor.height() - int(40 * scale));
    SCOPED_TRACE(screen.monitor.height());
    SCOPED_TRACE(screen.dpi);
    const qreal fit = fittingScale(scale, area, window);
    EXPECT_DOUBLE_EQ(fit, screen.expected / 96.0);
    const auto size = [&](qreal at) {
      return QSize(int(window.width() * at), int(window.height() * at));
    };
    EXPECT_TRUE(QRect(QPoint(), area).contains(QRect(QPoint(), size(fit))));
    // Where it fits, the monitor's own scale; where not, one DPI more would not fit.
    if (screen.expected < screen.dpi) {
      EXPECT_FALSE(QRect(QPoint(), area).contains(QRect(QPoint(), size(fit + 1 / 96.0))));
    }
  }
  // A monitor's scale that is no whole DPI is kept where the window fits.
  EXPECT_DOUBLE_EQ(fittingScale(1.3, QSize(1920, 1040), window), 1.3);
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
