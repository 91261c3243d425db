#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

#include "engine/preview_engine.h"
#include "kit/icon_btn.h"
#include "kit/navigator.h"
#include "kit/page_route.h"
#include "kit/screen_head.h"
#include "kit/sheet_route.h"
#include "kit/text.h"
#include "screens/kivo_app.h"
#include "support/app_window.h"
#include "support/event_loop.h"
#include "support/timer_events.h"
#include "ui_fixture.h"

namespace kivo::test {
namespace {

// The app in a window of the client's size, shown and active so that Escape reaches it.
class KivoAppTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window = std::make_unique<AppWindow>(engine);
    app = &window->app();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  Navigator& nav() { return *app->navigator(); }

  // One Escape press (or key repeat) as the keyboard sends it to the focused widget.
  void escape(bool repeat = false) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : app;
    QTest::simulateEvent(target, true, Qt::Key_Escape, Qt::NoModifier, QString(), repeat);
    QTest::simulateEvent(target, false, Qt::Key_Escape, Qt::NoModifier, QString(), repeat);
  }

  static QWidget* screen(const QString& title) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(new ScreenHead(title));
    column->addStretch();
    return page;
  }

  PreviewEngine engine;
  std::unique_ptr<AppWindow> window;
  KivoApp* app = nullptr;
};

TEST_F(KivoAppTest, OpensOnHomeInsideTheFrame) {
  EXPECT_EQ(nav().depth(), 1);
  EXPECT_EQ(app->contentRect(), QRect(9, 9, 398, 658));
  const QImage image = picture(*app);
  // The margin is see-through apart from the shadow, which is faint and dark.
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(415, 675)), 0);
  const QRgb margin = image.pixel(3, 338);
  EXPECT_LT(qAlpha(margin), 0x55);
  EXPECT_LT(qRed(margin), 16);
  // Outside the clip's curve the content never shows, though it is opaque `bg` there.
  const QRgb corner = image.pixel(10, 10);
  EXPECT_LT(qAlpha(corner), 0x80);
  EXPECT_EQ(image.pixel(160, 40), Kv::bg.rgba());  // the top bar, above the globe
  // The outline: `frame` over the window edge, half way down.
  const QRgb edge = image.pixel(8, 338);
  EXPECT_GT(qAlpha(edge), 0x33);
  EXPECT_GT(qGreen(edge), qGreen(Kv::bg.rgb()));
}

TEST_F(KivoAppTest, EscapePopsOneRoutePerPressRepeatsIncludedThenHides) {
  int hidden = 0;
  Motions::setSlowdown(0);
  escape();  // nothing to close and no hook yet: nothing happens
  EXPECT_EQ(nav().depth(), 1);
  EXPECT_TRUE(app->hasFocus());  // Escape works before anything was clicked

  onHide = [&] { ++hidden; };
  nav().push(slide(screen("Settings")));
  showSheet<bool>(&nav(), [] { return new Text("Sheet", Kv::body(14)); });
  showSheet<bool>(&nav(), [] { return new Text("Another", Kv::body(14)); });
  ASSERT_EQ(nav().depth(), 4);
  QTest::keyClick(app, Qt::Key_Escape, Qt::ShiftModifier);  // Escape alone, no modifiers
  EXPECT_EQ(nav().depth(), 4);
  escape();
  EXPECT_EQ(nav().depth(), 3);
  escape(true);
  EXPECT_EQ(nav().depth(), 2);
  escape(true);
  EXPECT_EQ(nav().depth(), 1);
  EXPECT_EQ(hidden, 0);
  escape(true);
  EXPECT_EQ(nav().depth(), 1);
  EXPECT_EQ(hidden, 1);
}

TEST_F(KivoAppTest, EscapeWorksWhileTransitionsRun) {
  nav().push(slide(screen("Account")));
  nav().push(slide(screen("Settings")));
  EXPECT_TRUE(nav().transitioning());
  escape();
  escape(true);
  EXPECT_EQ(nav().depth(), 1);
  EXPECT_TRUE(runUntil([&] { return !nav().transitioning(); }));
  EXPECT_TRUE(nav().top()->view()->isVisible());
}

TEST_F(KivoAppTest, ARouteMayRefuseThePolitePop) {
  Motions::setSlowdown(0);
  auto route = slide(screen("Busy"));
  bool allow = false;
  route->willPop = [&] { return allow; };
  nav().push(std::move(route));
  escape();
  EXPECT_EQ(nav().depth(), 2);
  allow = true;
  escape();
  EXPECT_EQ(nav().depth(), 1);
}

TEST_F(KivoAppTest, BackButtonClosesTheScreenAndKeepsHomeAlive) {
  QWidget* home = nav().top()->view();
  QPointer<QWidget> settings = screen("Settings");
  nav().push(slide(settings));
  ASSERT_TRUE(runUntil([&] { return !nav().transitioning(); }));
  EXPECT_FALSE(home->isVisible());  // kept, with its state, under the screen
  auto* back = settings->findChild<ScreenHead*>()->back();
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(nav().depth(), 1);
  EXPECT_TRUE(runUntil([&] { return settings.isNull(); }));
  EXPECT_TRUE(home->isVisible());
}

// The new screen fades in from the right while the one under it fades out to the left.
TEST_F(KivoAppTest, PushedScreenSlidesInFromTheRight) {
  nav().push(slide(solid(Qt::green)), false);
  Motions::setSlowdown(8);
  nav().push(slide(solid(Qt::blue)));
  runFor(300ms);
  const QImage early = picture(nav());
  const QRgb left = early.pixel(3, 300), right = early.pixel(nav().width() - 3, 300);
  EXPECT_GT(qGreen(left), 0);                    // the old screen still shows at the left edge
  EXPECT_LE(qBlue(left), qBlue(Kv::bg.rgb()));   // the new one has not reached it
  EXPECT_GT(qBlue(right), qBlue(Kv::bg.rgb()));  // and is coming in at the right
  EXPECT_LT(qBlue(right), 255);
  ASSERT_TRUE(runUntil([&] { return !nav().transitioning(); }));
  EXPECT_EQ(picture(nav()).pixel(3, 300), QColor(Qt::blue).rgba());
}

// Transitions cut short by another, then by one without animation, leave nothing behind:
// the next one still starts from its beginning.
TEST_F(KivoAppTest, ATransitionAfterInterruptedOnesStartsFromItsBeginning) {
  nav().push(slide(solid(Qt::green)), false);
  nav().push(slide(solid(Qt::blue)), false);
  Motions::setSlowdown(8);
  nav().pop();
  runFor(300ms);
  Motions::setSlowdown(0);
  nav().pop();
  Motions::setSlowdown(8);
  nav().push(slide(solid(Qt::red)));
  runFor(150ms);
  EXPECT_LT(qRed(picture(nav()).pixel(200, 300)), 160);  // only starting to fade in
  ASSERT_TRUE(runUntil([&] { return !nav().transitioning(); }));
  EXPECT_EQ(picture(nav()).pixel(200, 300), QColor(Qt::red).rgba());
}

// Only the globe draws frames at rest, while it is on screen; hidden, the window runs nothing.
TEST_F(KivoAppTest, AHiddenWindowAtRestRunsNoTimers) {
  nav().push(slide(screen("Settings")));
  showSheet<bool>(&nav(), [] { return new Text("Sheet", Kv::body(14)); });
  escape();
  escape();
  ASSERT_TRUE(runUntil([&] { return !nav().transitioning() && nav().depth() == 1; }));
  runFor(100ms);
  EXPECT_GT(TimerEvents::whileIdle(200ms), 0);  // the globe turns
  window->hide();
  runFor(100ms);  // the animation driver's last tick, which stops its timer
  EXPECT_EQ(TimerEvents::whileIdle(500ms), 0);
}

// Completes a sheet's call into `result`.
QCoro::Task<> ask(QWidget* context, std::optional<std::optional<bool>>& result) {
  result = co_await showSheet<bool>(context, [] {
    auto* note = new Text(
        "Finish paying in your browser. Pro appears here by itself, "
        "as soon as the payment has gone through.",
        Kv::body(13).withHeight(1.45));
    note->setWrap(true);
    return note;
  });
}

TEST_F(KivoAppTest, SheetCompletesWithItsValueOrNoneWhenDismissed) {
  std::optional<std::optional<bool>> result;
  ask(&nav(), result);
  auto* sheet = qobject_cast<SheetRoute*>(nav().top());
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(runUntil([&] { return !nav().transitioning(); }));
  // Bottom aligned, 10 in from the edges, as high as its wrapped content.
  const QRect card = sheet->card()->geometry();
  EXPECT_EQ(card.left(), 10);
  EXPECT_EQ(card.right(), nav().width() - 11);
  EXPECT_EQ(card.bottom(), nav().height() - 11);
  EXPECT_GE(card.height(), 2 * qRound(13 * 1.45));
  EXPECT_FALSE(result.has_value());
  nav().pop(true);
  ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::optional<bool>(true));

  // A tap on the barrier dismisses: the call completes with none.
  result.reset();
  ask(&nav(), result);
  ASSERT_TRUE(runUntil([&] { return !nav().transitioning(); }));
  QTest::mouseClick(nav().top()->view(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 40));
  ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(nav().depth(), 1);
}

// What the sheet holds is cut to the card's rounded corners, in the window's own picture.
TEST_F(KivoAppTest, SheetCardClipsItsContentToItsCorners) {
  Motions::setSlowdown(0);
  showSheet<bool>(&nav(), [] {
    QWidget* content = solid(Qt::red);
    content->setMinimumHeight(120);
    return content;
  });
  auto* sheet = qobject_cast<SheetRoute*>(nav().top());
  ASSERT_NE(sheet, nullptr);
  const QRect card = sheet->card()->geometry().translated(nav().pos());
  const QImage image = window->grab().toImage();
  const auto red = [&](QPoint at) {
    const QRgb pixel = image.pixel(at);
    return qRed(pixel) > 200 && qGreen(pixel) < 40;
  };
  for (const QPoint corner :
       {card.topLeft(), card.topRight(), card.bottomLeft(), card.bottomRight()}) {
    SCOPED_TRACE(testing::Message() << corner.x() << "," << corner.y());
    const QPoint inward((corner.x() == card.left() ? 1 : -1), (corner.y() == card.top() ? 1 : -1));
    EXPECT_FALSE(red(corner + 2 * inward));  // outside the curve
    EXPECT_FALSE(red(corner + 5 * inward));
    EXPECT_TRUE(red(corner + 10 * inward));  // inside it
  }
  EXPECT_TRUE(red(card.center()));
}

}  // namespace
}  // namespace kivo::test
