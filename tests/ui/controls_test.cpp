/*
 * Tries the kit's small controls one by one, without an engine or a full screen: it sends them
 * mouse, enter and leave events and reads back their state, geometry or pixels. Tap, BigButton and
 * KvSwitch report through a callback given by their owner, and an empty callback makes them inert,
 * which several tests rely on. Motion is switched off where exact values are compared and slowed
 * down where a half-way state has to be seen. TipTest adds an overlay with icon buttons, because a
 * tip is shown over the page and placed by the button's position.
 */
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "kit/big_button.h"
#include "kit/flow_row.h"
#include "kit/icon_btn.h"
#include "kit/kv_switch.h"
#include "kit/move_area.h"
#include "kit/navigator.h"
#include "kit/page_route.h"
#include "kit/rotated_text.h"
#include "kit/strike_painter.h"
#include "kit/struck.h"
#include "kit/tap.h"
#include "kit/text.h"
#include "kit/tip_box.h"
#include "support/event_loop.h"
#include "ui_fixture.h"

namespace kivo::test {
namespace {

using ControlsTest = UiTest;

// Sends the event directly, so the widget has handled it when this returns and its state can be
// read on the next line, even if it was not shown. The same centre serves as local and window
// position.
void enter(QWidget& widget) {
  const QPointF centre = QRectF(widget.rect()).center();
  QEnterEvent event(centre, centre, widget.mapToGlobal(centre));
  QApplication::sendEvent(&widget, &event);
}

// Sends a leave with no mouse release, which is how a pointer that slips away in mid-press looks
// to the control.
void leave(QWidget& widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&widget, &event);
}

TEST_F(ControlsTest, DisabledTapShowsTheArrowAndTakesNoTaps) {
  int taps = 0;
  Tap enabled([&] { ++taps; }, {}, "Row");
  Tap disabled({}, {}, "Row");
  enabled.resize(100, 40);
  disabled.resize(100, 40);
  EXPECT_EQ(enabled.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(disabled.cursor().shape(), Qt::ArrowCursor);
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&enabled);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::Button);
  EXPECT_EQ(spoken->text(QAccessible::Name), "Row");

  QTest::mouseClick(&enabled, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  enter(disabled);
  QTest::mousePress(&disabled, Qt::LeftButton);
  // Hover, press and scale must all stay at rest: a control without an action gives no sign that
  // it could be used.
  EXPECT_FALSE(disabled.hovered());
  EXPECT_FALSE(disabled.pressed());
  EXPECT_EQ(disabled.scale(), 1.0);
  QTest::mouseRelease(&disabled, Qt::LeftButton);
  EXPECT_EQ(taps, 1);

  // Taking the action away disables it on the spot.
  enabled.setOnTap({});
  // The cursor changes without a new enter event, so a pointer already resting on the control sees
  // it at once.
  EXPECT_EQ(enabled.cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(&enabled, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

TEST_F(ControlsTest, PressScaleReturnsWhenThePointerLeavesMidPress) {
  int taps = 0;
  Tap tap([&] { ++taps; }, {}, {});
  tap.resize(100, 40);
  tap.show();
  QSignalSpy changes(&tap, &Tap::stateChanged);
  enter(tap);
  QTest::mousePress(&tap, Qt::LeftButton);
  EXPECT_TRUE(tap.pressed());
  // A press shrinks the content to 0.97, so below 0.975 the movement is nearly done.
  ASSERT_TRUE(runUntil([&] { return tap.scale() < 0.975; }));
  EXPECT_NE(tap.graphicsEffect(), nullptr);  // the content is scaled

  leave(tap);  // no release arrives
  EXPECT_FALSE(tap.pressed());
  EXPECT_FALSE(tap.hovered());
  ASSERT_TRUE(runUntil([&] { return tap.scale() == 1.0; }));
  EXPECT_EQ(tap.graphicsEffect(), nullptr);  // and costs nothing at rest
  // The late release must not count as a tap, since leaving has already cancelled the press.
  QTest::mouseRelease(&tap, Qt::LeftButton);
  EXPECT_EQ(taps, 0);
  // Entering, pressing and leaving make at least three changes of state.
  EXPECT_GE(changes.count(), 3);

  // Dragging out of the control while pressed cancels the tap too.
  QTest::mousePress(&tap, Qt::LeftButton);
  QTest::mouseMove(&tap, QPoint(150, 20));
  // Built by hand so that the move names the left button as held. Its x of 150 lies outside the
  // 100 pixel wide control.
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 20), tap.mapToGlobal(QPointF(150, 20)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&tap, &move);
  EXPECT_FALSE(tap.pressed());
  QTest::mouseRelease(&tap, Qt::LeftButton, Qt::NoModifier, QPoint(150, 20));
  EXPECT_EQ(taps, 0);
}

TEST_F(ControlsTest, PressedContentStaysCrispAndKeepsItsColours) {
  // The scale then reaches 0.97 at once and can be compared exactly.
  Motions::setSlowdown(0);
  Tap tap([] {},
          [](QPainter& painter, const Tap& self) {
            painter.setFont(Kv::disp(700, 24).font);
            painter.setPen(Kv::gold);
            painter.drawText(QRectF(self.rect()), Qt::AlignCenter, "Get Pro");
          },
          "Get Pro");
  tap.resize(200, 52);
  tap.show();
  enter(tap);
  QTest::mousePress(&tap, Qt::LeftButton);
  ASSERT_EQ(tap.scale(), 0.97);
  ASSERT_NE(tap.graphicsEffect(), nullptr);
  // Scaled by the painter, the letters are drawn again: their cores are still gold.
  const QImage pressed = picture(tap);
  int gold = 0;
  for (int y = 0; y < pressed.height(); ++y) {
    // Counts exact matches only. Had the finished picture been shrunk instead, smoothing would
    // have mixed the gold of these thin strokes with what surrounds them.
    for (int x = 0; x < pressed.width(); ++x) gold += pressed.pixel(x, y) == Kv::gold.rgba();
  }
  EXPECT_GT(gold, 40);
  QTest::mouseRelease(&tap, Qt::LeftButton);
}

TEST_F(ControlsTest, BigButtonShowsItsFirstLabelAtOnce) {
  BigButton button({}, {}, true, Kv::ink);
  button.resize(200, BigButton::fixedHeight);
  button.show();
  BigButton reference(
      "Connect", [] {}, true, Kv::ink);
  reference.resize(200, BigButton::fixedHeight);
  button.set(
      "Connect", [] {}, true, Kv::ink);
  // Motion is not switched off here, so a cross-fade from the empty label would make the two
  // pictures differ.
  EXPECT_EQ(picture(button), picture(reference));
}

TEST_F(ControlsTest, FlowRowWrapsItemsOntoNewLinesWhenTheWidthRunsOut) {
  QWidget box;
  auto* flow = new FlowRow(&box, 8, 6);
  std::vector<QWidget*> items;
  for (int i = 0; i < 5; ++i) {
    items.push_back(new QWidget);
    items.back()->setFixedSize(60, 20);
    flow->addWidget(items.back());
  }
  // Rows are 20 high with 6 between them, so n rows take 26n - 6. All five items need 5 * 60 + 4 *
  // 8 = 332 and fit in 400; at 130 they take three rows, 72 high, with the last at 52; at 50 five
  // rows, 124 high, with the last at 104.
  struct Case {
    int width;
    int height;
    int lastRowY;
  };
  // 60 + 8 per item: 4 fit in 300, 2 in 130, 1 in 50 (an item wider than the line still goes).
  for (const Case c :
       {Case{400, 20, 0}, Case{300, 46, 26}, Case{130, 72, 52}, Case{50, 124, 104}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(flow->heightForWidth(c.width), c.height);
    box.resize(c.width, c.height);
    flow->setGeometry(QRect(0, 0, c.width, c.height));
    EXPECT_EQ(items.back()->y(), c.lastRowY);
    // QRect::right() is the last pixel inside, hence the -1. The 60 covers the case of a line
    // narrower than one item, which then sticks out.
    EXPECT_LE(items[1]->geometry().right(), std::max(c.width, 60) - 1);
  }
  // The box itself is not shown, so the layout has to go by the explicit hide() and not by whether
  // an item is visible on screen. The four items left need 264 and fit in one row of 300.
  items[0]->hide();  // hidden items take no room
  EXPECT_EQ(flow->heightForWidth(300), 20);
}

TEST_F(ControlsTest, RotatedTextTurnsItsLineAQuarterTurn) {
  RotatedText up("ADMIT ONE", Kv::cap(Kv::gold));
  RotatedText down("ADMIT ONE", Kv::cap(Kv::gold), RotatedText::Reading::downwards);
  Text flat("ADMIT ONE", Kv::cap(Kv::gold));
  EXPECT_EQ(up.sizeHint().height(), flat.sizeHint().width());
  EXPECT_LT(up.sizeHint().width(), up.sizeHint().height());
  up.resize(up.sizeHint());
  down.resize(down.sizeHint());
  // Read upwards, the first letter sits at the bottom; read downwards, at the top. The two
  // pictures are each other turned half way round.
  const QImage upImage = picture(up), downImage = picture(down);
  // Counts clearly inked pixels in the rows from y0 up to, but not including, y1.
  const auto inked = [](const QImage& image, int y0, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 100;
    return count;
  };
  const int h = upImage.height();
  EXPECT_GT(inked(upImage, 0, h), 20);
  // After half a turn, the ink in the top half of one picture lies in the bottom half of the
  // other. With an odd height both ranges leave out the middle row, and 4 pixels are allowed for
  // differences in rasterising.
  EXPECT_NEAR(inked(upImage, 0, h / 2), inked(downImage, h - h / 2, h), 4);
}

TEST_F(ControlsTest, TapCallbackMayDeleteTheControl) {
  auto* tap = new Tap;
  tap->resize(50, 50);
  QPointer<Tap> alive(tap);
  // The control is deleted inside its own mouse handling, so Tap must not touch its members once
  // the callback has run.
  tap->setOnTap([tap] { delete tap; });
  QTest::mouseClick(tap, Qt::LeftButton);
  EXPECT_TRUE(alive.isNull());
}

// A 416-wide overlay, like the window's navigator, with one button near each edge.
class TipTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    overlay.resize(416, 300);
    // Parent of the three buttons, which are deleted along with it; the fixture's pointers to them
    // are borrowed.
    auto* page = new QWidget;
    left = new IconBtn(
        "user", [&] { ++taps; }, "Account", true, page);
    right = new IconBtn(
        "tray", [&] { ++taps; }, "Hide to the tray", true, page);
    quiet = new IconBtn(
        "back", [&] { ++taps; }, "Back", false, page);
    left->move(20, 14);
    // Puts the button's right edge at 396, as far from the overlay's edge as the left button is
    // from the other side.
    right->move(416 - 20 - IconBtn::side, 14);
    quiet->move(200, 100);
    overlay.push(slide(page), false);
    overlay.show();
  }

  Navigator overlay;
  IconBtn* left = nullptr;
  IconBtn* right = nullptr;
  IconBtn* quiet = nullptr;
  int taps = 0;
};

TEST_F(TipTest, TipAppearsAfter380MsAlignedToTheNearerEdge) {
  QElapsedTimer clock;
  clock.start();
  enter(*left);
  EXPECT_TRUE(left->tipPending());
  // Still short of the 380 ms delay, so no tip may exist yet.
  runFor(300ms);
  EXPECT_EQ(left->tipBox(), nullptr);
  ASSERT_TRUE(runUntil([&] { return left->tipBox() != nullptr; }));
  EXPECT_GE(clock.elapsed(), IconBtn::tipDelayMs);
  const QRectF box = left->tipBox()->box();
  EXPECT_DOUBLE_EQ(box.left(), 20);
  // The button's top at 14, its height of 38 and a gap of 8 put the tip at 60.
  EXPECT_DOUBLE_EQ(box.top(), 14 + 38 + 8);
  EXPECT_EQ(left->tipBox()->label(), "Account");
  // The tip must let the mouse through, or it could take the pointer from the button and bring
  // about its own end.
  EXPECT_TRUE(left->tipBox()->testAttribute(Qt::WA_TransparentForMouseEvents));
  leave(*left);
  EXPECT_EQ(left->tipBox(), nullptr);

  enter(*right);
  ASSERT_TRUE(runUntil([&] { return right->tipBox() != nullptr; }));
  // Near the right edge the tip lines up with the button's right side, at 396, and grows to the
  // left.
  EXPECT_DOUBLE_EQ(right->tipBox()->box().right(), 416 - 20);
  // Tapping hides the tip, then runs the action.
  QTest::mouseClick(right, Qt::LeftButton);
  EXPECT_EQ(right->tipBox(), nullptr);
  EXPECT_EQ(taps, 1);
}

TEST_F(TipTest, LeavingEarlyOrTipOffShowsNoTip) {
  enter(*left);
  runFor(200ms);
  leave(*left);
  EXPECT_FALSE(left->tipPending());
  enter(*quiet);
  // Longer than the delay, so it would also bring out the left button's tip if leaving had not
  // cancelled its timer.
  runFor(600ms);
  EXPECT_EQ(left->tipBox(), nullptr);
  EXPECT_EQ(quiet->tipBox(), nullptr);
  // Looks through the whole overlay too, since a stray box could exist without either button
  // pointing to it.
  EXPECT_EQ(overlay.findChildren<TipBox*>().size(), 0);
}

TEST_F(ControlsTest, BigButtonStylesAndInertState) {
  Motions::setSlowdown(0);
  int taps = 0;
  BigButton solid(
      "Connect", [&] { ++taps; }, true, Kv::ink);
  solid.resize(200, BigButton::fixedHeight);
  EXPECT_EQ(solid.height(), 52);
  const QPoint inside(100, 6);  // on the fill, clear of the label
  EXPECT_EQ(picture(solid).pixel(inside), Kv::ink.rgba());
  enter(solid);
  // Hovering turns the fill of a solid button white.
  EXPECT_EQ(picture(solid).pixel(inside), QColor(Qt::white).rgba());
  QTest::mouseClick(&solid, Qt::LeftButton);
  EXPECT_EQ(taps, 1);

  // Busy: no action, no hover effect, no taps.
  solid.set("Disconnecting", {}, false, Kv::rose);
  // The pointer leaves first, so that the resting picture holds no trace of hover. Entering again
  // must then change nothing.
  leave(solid);
  const QImage resting = picture(solid);
  enter(solid);
  EXPECT_EQ(picture(solid), resting);
  QTest::mouseClick(&solid, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(solid.label(), "Disconnecting");
  EXPECT_EQ(solid.accessibleName(), "Disconnecting");
  // Outlined: see-through inside, the border in the colour at 0.6.
  EXPECT_EQ(qAlpha(resting.pixel(inside)), 0);
  const QRgb border = resting.pixel(100, 0);
  // The border is partly see-through, so this checks its hue rather than an exact colour.
  EXPECT_GT(qRed(border), qGreen(border));
}

TEST_F(ControlsTest, BigButtonLabelCrossFades) {
  const auto button = [](const QString& label) {
    auto* made = new BigButton(
        label, [] {}, false, Kv::rose);
    made->resize(200, BigButton::fixedHeight);
    return std::unique_ptr<BigButton>(made);
  };
  const QImage before = picture(*button("Connect"));
  const QImage after = picture(*button("Cancel"));
  Motions::setSlowdown(10);  // 2.2 s, so a busy machine still sees the middle
  auto changing = button("Connect");
  changing->set(
      "Cancel", [] {}, false, Kv::rose);
  // About a third of the way through the fade, so both words should still leave their mark.
  runFor(700ms);
  const QImage between = picture(*changing);
  EXPECT_NE(between, before);
  EXPECT_NE(between, after);
  // The longer limit leaves ample room for the 2.2 s fade.
  ASSERT_TRUE(runUntil([&] { return picture(*changing) == after; }, 5s));
}

TEST_F(ControlsTest, SwitchReportsTheOppositeValueAndKeepsNoneOfItsOwn) {
  std::vector<bool> changes;
  KvSwitch toggle(false, [&](bool value) { changes.push_back(value); });
  EXPECT_EQ(toggle.size(), QSize(46, 28));
  QTest::mouseClick(&toggle, Qt::LeftButton);
  ASSERT_EQ(changes, std::vector<bool>{true});
  // The tap only reports the wish. The value and the knob stay as they are until the owner calls
  // setValue().
  EXPECT_FALSE(toggle.value());
  EXPECT_EQ(toggle.knobPosition(), 0.0);

  // The owner stores the value; the knob then travels over 420 ms.
  Motions::setSlowdown(4);
  toggle.setValue(true);
  // Slowed four times, the travel takes 1680 ms, so after 400 ms the knob is under way but not
  // there yet.
  runFor(400ms);
  EXPECT_GT(toggle.knobPosition(), 0.0);
  EXPECT_LT(toggle.knobPosition(), 1.0);
  ASSERT_TRUE(runUntil([&] { return toggle.knobPosition() == 1.0; }));
  QTest::mouseClick(&toggle, Qt::LeftButton);
  // The switch now holds true, so the same tap reports false.
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(ControlsTest, LockedSwitchShowsALockAndIgnoresTaps) {
  KvSwitch on(true, {});
  KvSwitch off(false, {});
  EXPECT_TRUE(on.locked());
  EXPECT_EQ(on.cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(&on, Qt::LeftButton);
  EXPECT_TRUE(on.value());
  // The lock sits in the knob: mint on the `bg` knob when on, `bg` on the ink knob when off.
  const auto lockPixels = [](KvSwitch& locked, const QColor& lock) {
    KvSwitch open(locked.value(), [](bool) {});
    const QImage with = picture(locked), without = picture(open);
    int towardLock = 0, other = 0;
    for (int y = 0; y < with.height(); ++y) {
      for (int x = 0; x < with.width(); ++x) {
        const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
        if (a == b) continue;
        // Sums the channel differences. Smoothed edge pixels are mixtures, so they are judged by
        // which picture comes closer and not by equality.
        const auto distance = [&](QRgb p) {
          return std::abs(qRed(p) - lock.red()) + std::abs(qGreen(p) - lock.green()) +
                 std::abs(qBlue(p) - lock.blue());
        };
        (distance(a) < distance(b) ? towardLock : other)++;
      }
    }
    return std::pair{towardLock, other};
  };
  const auto [onLock, onOther] = lockPixels(on, Kv::mint);
  EXPECT_GT(onLock, 10);
  EXPECT_EQ(onOther, 0);
  const auto [offLock, offOther] = lockPixels(off, Kv::bg);
  EXPECT_GT(offLock, 10);
  EXPECT_EQ(offOther, 0);
  EXPECT_EQ(picture(off).pixel(6, 14), Kv::ink.rgba());  // the knob is at the left
}

TEST_F(ControlsTest, StrikeLineRunsFromLeftToRightJustBelowTheMiddle) {
  const QSizeF size(100, 30);
  const auto draw = [&](double progress) {
    // The line sticks out 4 pixels on both sides of its 100, so the image is 112 wide and the
    // drawing is shifted by 6 to keep the ends inside.
    QImage image(112, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(6, 0);
    StrikePainter{progress}.paint(painter, size);
    return image;
  };
  const QImage none = draw(0), half = draw(0.5), full = draw(1);
  // A progress below 0 must draw nothing, just as 0 does.
  EXPECT_EQ(none, draw(-0.1));
  for (int y = 0; y < 30; ++y) EXPECT_EQ(qAlpha(none.pixel(50, y)), 0);
  // From (-4, 0.56h + 0.026w) to (w + 4, 0.56h - 0.026w): rising to the right.
  EXPECT_EQ(full.pixel(6 - 3, qRound(0.56 * 30 + 2.6)) & 0xFFFFFF, Kv::rose.rgb() & 0xFFFFFF);
  // For h = 30 and w = 100 the middle is 16.8, so the line goes from 19.4 on the left, row 19, to
  // 14.2 on the right, row 14. The mask leaves alpha out of both comparisons.
  EXPECT_EQ(full.pixel(6 + 103, qRound(0.56 * 30 - 2.6)) & 0xFFFFFF, Kv::rose.rgb() & 0xFFFFFF);
  // Half of the 108 pixel run from -4 ends at x = 50, so there is ink at 20 and none in any row at
  // 90.
  EXPECT_GT(qAlpha(half.pixel(6 + 20, qRound(0.56 * 30 + 1.6))), 100);
  for (int y = 0; y < 30; ++y) EXPECT_EQ(qAlpha(half.pixel(6 + 90, y)), 0);
}

TEST_F(ControlsTest, StruckStartsStruckWithoutAnimationAndAnimatesChanges) {
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  auto* struck = new Struck(new Text("203.0.113.54", Kv::disp(600, 21)), true);
  layout->addWidget(struck);
  row.show();
  EXPECT_EQ(struck->progress(), 1.0);
  EXPECT_NEAR(struck->child()->opacity(), 0.55, 1e-9);
  // The control paints the line itself: it is 4 pixels wider than the text on each side,
  // and the line reaches into that room.
  EXPECT_EQ(struck->width(), struck->child()->sizeHint().width() + 8);
  // The child stays hidden and serves as the source of text, size and opacity, while the control
  // does the drawing.
  EXPECT_FALSE(struck->child()->isVisible());
  const QImage drawn = picture(*struck);
  // Looks down one column for a strong reddish pixel. The limits are loose because the line's
  // edges are smoothed.
  const auto roseIn = [&](int x) {
    for (int y = 0; y < drawn.height(); ++y) {
      const QColor c = QColor::fromRgba(drawn.pixel(x, y));
      if (c.alpha() > 150 && c.red() > 200 && c.green() < 150) return true;
    }
    return false;
  };
  // Column 1 and the last but one lie in the 4 pixel margins beside the text, so colour there can
  // come only from the line.
  EXPECT_TRUE(roseIn(1));
  EXPECT_TRUE(roseIn(struck->width() - 2));
  // A new text is shown, and the control grows with it.
  struck->child()->setText("2001:db8::1234:5678");
  EXPECT_EQ(struck->sizeHint().width(), struck->child()->sizeHint().width() + 8);

  Motions::setSlowdown(4);
  struck->setStruck(false);
  runFor(600ms);
  EXPECT_GT(struck->progress(), 0.0);
  EXPECT_LT(struck->progress(), 1.0);
  ASSERT_TRUE(runUntil([&] { return struck->progress() == 0.0; }));
  EXPECT_EQ(struck->child()->opacity(), 1.0);
  struck->setStruck(true);
  ASSERT_TRUE(runUntil([&] { return struck->progress() > 0.3; }));
  // The flag already gives the target while the line is still being drawn; progress() is what
  // follows over time.
  EXPECT_TRUE(struck->struck());
  ASSERT_TRUE(runUntil([&] { return struck->progress() == 1.0; }));
}

TEST_F(ControlsTest, MoveAreaStartsAWindowDragOncePerPress) {
  MoveArea area;
  area.resize(200, MoveArea::stripHeight);
  EXPECT_EQ(area.height(), 38);
  EXPECT_EQ(area.cursor().shape(), Qt::SizeAllCursor);
  const auto drag = [&](QPoint to) {
    QTest::mousePress(&area, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // Two moves per press, so a start on each of them would be counted twice. For the target (11,
    // 10) both land on that point, one pixel from the press at (10, 10), which is too little for a
    // drag.
    for (const QPoint point : {to / 2 + QPoint(5, 5), to}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(point), area.mapToGlobal(QPointF(point)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&area, &move);
    }
    QTest::mouseRelease(&area, Qt::LeftButton, Qt::NoModifier, to);
  };
  drag(QPoint(80, 20));  // no hook yet: nothing happens
  int drags = 0;
  onDrag = [&] { ++drags; };
  drag(QPoint(80, 20));
  EXPECT_EQ(drags, 1);
  drag(QPoint(11, 10));  // a click is no drag
  EXPECT_EQ(drags, 1);
}

}  // namespace
}  // namespace kivo::test
