#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "engine/preview_engine.h"
#include "screens/kivo_app.h"
#include "support/app_window.h"
#include "support/event_loop.h"
#include "ui_fixture.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;
using FrameRatioTest = UiTest;

// The client's window moved between the two screens of this test's platform, one at pixel
// ratio 1 and one at 2: the frame and its corners are drawn again for the screen it is on.
TEST_F(FrameRatioTest, TheFrameIsDrawnAgainForTheScreensPixelRatio) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2);
  ASSERT_EQ(screens[1]->devicePixelRatio(), 2.0);
  PreviewEngine engine;
  AppWindow window(engine);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  KivoApp& app = window.app();
  ASSERT_EQ(app.frameRatio(), 1.0);
  const QSize size = app.size();
  for (QScreen* screen : {screens[1], screens[0], screens[1]}) {
    SCOPED_TRACE(screen->name().toStdString());
    window.windowHandle()->setScreen(screen);
    runFor(20ms);
    ASSERT_EQ(app.devicePixelRatioF(), screen->devicePixelRatio());
    EXPECT_EQ(app.size(), size);  // no resize to rebuild it by the way
    EXPECT_EQ(app.frameRatio(), screen->devicePixelRatio());
  }
  // At ratio 2 the curve of the top left corner has detail at device pixels: a picture
  // drawn for ratio 1 and stretched would show it in pairs of equal pixels.
  const QImage sharp = app.grab().toImage();
  ASSERT_EQ(sharp.devicePixelRatio(), 2.0);
  int unlikePairs = 0;
  for (int y = 2 * KivoApp::margin; y < 2 * (KivoApp::margin + 20); ++y) {
    for (int x = 2 * KivoApp::margin; x < 2 * (KivoApp::margin + 20); x += 2)
      unlikePairs += sharp.pixel(x, y) != sharp.pixel(x + 1, y);
  }
  EXPECT_GT(unlikePairs, 20);
}

}  // namespace
}  // namespace kivo::test
