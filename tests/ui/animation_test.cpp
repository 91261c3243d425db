/*
 * Checks how numbers, colours, texts and child widgets move over time, with the event loop running
 * for real. Motions::setSlowdown sets the pace for them all: 0 makes changes jump, and a larger
 * factor stretches them so that a half-way state can be caught even on a busy machine. A test
 * starts a change, waits with runUntil for a state or with runFor for a time, then compares values
 * or pictures. Tests about rest count timer events instead.
 */
#include <QElapsedTimer>
#include <QPainter>

#include "kit/animated_color.h"
#include "kit/animated_value.h"
#include "kit/fading_text.h"
#include "kit/frame_ticker.h"
#include "kit/keyed_switcher.h"
#include "kit/text.h"
#include "support/event_loop.h"
#include "support/timer_events.h"
#include "ui_fixture.h"

namespace kivo::test {
namespace {

using AnimationTest = UiTest;

TEST_F(AnimationTest, ValueEasesToANewTargetFromWhereItIs) {
  int steps = 0;
  AnimatedValue value({200, Motions::linear()}, [&] { ++steps; });
  value.animateTo(1.0);
  EXPECT_TRUE(value.running());
  ASSERT_TRUE(runUntil([&] { return value.value() > 0.4; }));
  const double turnedAt = value.value();
  // A run restarted from 1 would stand near 0.9 after 20 of its 200 ms, far above the turning
  // point just past 0.4.
  value.animateTo(0.0);  // back from mid-way, not from 1
  runFor(20ms);
  EXPECT_LT(value.value(), turnedAt + 0.01);
  EXPECT_GT(value.value(), 0.0);
  ASSERT_TRUE(runUntil([&] { return !value.running(); }));
  EXPECT_EQ(value.value(), 0.0);
  EXPECT_GT(steps, 4);

  // Interrupted by a jump, the next run starts from the jump, not where the old run was.
  Motions::setSlowdown(5);
  value.animateTo(1.0);
  // Five times slower, the run takes 1000 ms, so the value is near 0.6 here. After the jump and 20
  // ms more it should be near 0.02; a start from the old place would fail the 0.3 limit.
  runFor(600ms);
  value.jumpTo(0.0);
  value.animateTo(1.0);
  runFor(20ms);
  EXPECT_LT(value.value(), 0.3);
}

TEST_F(AnimationTest, StandardEaseIsTheGivenCurve) {
  const QEasingCurve standard = Motions::standard();
  EXPECT_DOUBLE_EQ(standard.valueForProgress(0.0), 0.0);
  EXPECT_DOUBLE_EQ(standard.valueForProgress(1.0), 1.0);
  // (0.16, 1.0), (0.3, 1.0): most of the way is done early.
  EXPECT_GT(standard.valueForProgress(0.25), 0.8);
  // Half cubed is 0.125, under the limit, where a linear curve would give 0.5.
  EXPECT_LT(Motions::easeInCubic().valueForProgress(0.5), 0.2);
  EXPECT_NEAR(Motions::easeInOutCubic().valueForProgress(0.5), 0.5, 0.05);
}

// One switch for everything: off, values jump; slowed, they take longer.
TEST_F(AnimationTest, TheSwitchTurnsAnimationsOffOrSlowsThemDown) {
  Motions::setSlowdown(0);
  int steps = 0;
  AnimatedColor color(
      Motions::medium(), [&] { ++steps; }, Kv::raised);
  color.animateTo(Kv::mint);
  EXPECT_FALSE(color.running());
  EXPECT_EQ(color.value(), Kv::mint);
  // A jump still reports once, so an owner that repaints from the callback gets to show the new
  // colour.
  EXPECT_EQ(steps, 1);

  Motions::setSlowdown(3);
  QElapsedTimer clock;
  clock.start();
  AnimatedValue value({100, Motions::linear()}, {});
  value.animateTo(1.0);
  EXPECT_TRUE(value.running());
  ASSERT_TRUE(runUntil([&] { return !value.running(); }));
  // 100 ms slowed three times is 300 ms; the limit leaves 20 ms for timer rounding. The empty
  // callback above must be accepted too.
  EXPECT_GE(clock.elapsed(), 280);
}

TEST_F(AnimationTest, ColoursBlendChannelByChannel) {
  const QColor from = QColor::fromRgba(0x00000000), to = QColor::fromRgba(0xFF8EE6C6);
  const QColor half = AnimatedColor::mix(from, to, 0.5);
  // Alpha runs from 0 to 255, so half is 127.5, rounded to 128. Red runs from 0 to 142 and gives
  // 71: the channels are mixed separately, whereas weighting by alpha would have kept red at 142.
  EXPECT_EQ(half.alpha(), 128);
  EXPECT_EQ(half.red(), 71);
  EXPECT_EQ(AnimatedColor::mix(from, to, 1.0), to);
}

TEST_F(AnimationTest, NothingTicksAtRest) {
  AnimatedValue value(Motions::quick(), {});
  value.animateTo(1.0);
  ASSERT_TRUE(runUntil([&] { return !value.running(); }));
  runFor(50ms);  // the driver may take one more tick to notice
  // A driver left running after its last value would show up here as timer events.
  EXPECT_EQ(TimerEvents::whileIdle(300ms), 0);
}

TEST_F(AnimationTest, FrameTickerCallsBackEveryFrameOnlyWhileStarted) {
  int frames = 0;
  std::chrono::milliseconds last{0};
  FrameTicker ticker([&](std::chrono::milliseconds elapsed) {
    ++frames;
    EXPECT_GE(elapsed, last);
    last = elapsed;
  });
  runFor(100ms);
  EXPECT_EQ(frames, 0);
  ticker.start();
  runFor(300ms);
  ticker.stop();
  // About 60 frames a second, fewer on a busy machine.
  EXPECT_GT(frames, 3);
  // At 60 frames a second, 300 ms hold about 18 frames. The limit leaves double that room but
  // still catches a ticker that runs unchecked.
  EXPECT_LT(frames, 40);
  EXPECT_GE(last, 200ms);
  // Lets a tick already under way finish before the count is taken.
  runFor(50ms);
  const int stoppedAt = frames;
  EXPECT_EQ(TimerEvents::whileIdle(300ms), 0);
  EXPECT_EQ(frames, stoppedAt);

  Motions::setSlowdown(0);
  ticker.start();
  // With animations off, start() has no effect, so nothing keeps ticking.
  EXPECT_FALSE(ticker.running());
}

TEST_F(AnimationTest, FadingTextShowsBothTextsWhileItCrossFades) {
  // Draws on a transparent image, so a pixel's alpha tells how much ink lies there.
  const auto draw = [](const FadingText& text) {
    QImage image(120, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(Kv::body(15.5).font);
    text.paint(painter, QRectF(image.rect()), Qt::AlignCenter, Qt::black);
    return image;
  };
  Motions::setSlowdown(8);
  FadingText text({220, Motions::linear()}, {}, "Connect");
  const QImage before = draw(text);
  text.setText("Cancel");
  ASSERT_TRUE(runUntil([&] { return !text.text().isEmpty() && draw(text) != before; }));
  runFor(400ms);
  const QImage between = draw(text);
  // The fade is over when the picture equals that of a text which held the word from the start.
  ASSERT_TRUE(runUntil([&] {
    return draw(text) == draw(FadingText({220, Motions::linear()}, {}, "Cancel"));
  }));
  const QImage after = draw(text);
  EXPECT_NE(between, before);
  EXPECT_NE(between, after);
  // Where only the old word had ink, some still shows half-way.
  bool oldInkShows = false;
  // Alpha above 200 before and exactly 0 after picks the pixels that belong to the old word alone.
  for (int y = 0; y < 30 && !oldInkShows; ++y)
    for (int x = 0; x < 120 && !oldInkShows; ++x)
      oldInkShows = qAlpha(before.pixel(x, y)) > 200 && qAlpha(after.pixel(x, y)) == 0 &&
                    qAlpha(between.pixel(x, y)) > 30;
  EXPECT_TRUE(oldInkShows);
}

QWidget* block(QColor color) {
  QWidget* block = UiTest::solid(color);
  // The pixel positions read in the next test rest on this size: y = 17 is near the bottom of 20
  // rows.
  block->setFixedSize(40, 20);
  return block;
}

TEST_F(AnimationTest, KeyedSwitcherAnimatesOnlyANewKey) {
  QWidget window;
  auto* switcher =
      new KeyedSwitcher({KeyedSwitcher::Entry::slideUp, 0.5, Motions::medium()}, &window);
  switcher->setChild("me", block(Qt::red));
  window.show();
  switcher->setChild("me", block(Qt::green));  // same key: swapped at once
  EXPECT_FALSE(switcher->animating());
  EXPECT_TRUE(switcher->child()->isVisible());

  Motions::setSlowdown(8);
  QPointer<QWidget> old = switcher->child();
  switcher->setChild("US-New York", block(Qt::blue));
  // The old widget is deleted straight away, while its picture goes on moving in the switcher.
  EXPECT_TRUE(old.isNull());
  EXPECT_TRUE(switcher->animating());
  EXPECT_FALSE(switcher->child()->isVisible());  // its picture moves meanwhile
  runFor(320ms);
  const QImage early = picture(*switcher);
  // The new picture rises from below while the old one sinks away: both show low down,
  // and the top row is still empty.
  const QRgb low = early.pixel(20, 17);
  // Pure green and pure blue share no channel, so green here comes from the old block and blue
  // from the new one.
  EXPECT_GT(qGreen(low), 0);
  EXPECT_GT(qBlue(low), 0);
  EXPECT_LT(qAlpha(early.pixel(20, 0)), 40);
  ASSERT_TRUE(runUntil([&] { return !switcher->animating(); }));
  EXPECT_TRUE(switcher->child()->isVisible());
  EXPECT_EQ(picture(*switcher).pixel(20, 10), QColor(Qt::blue).rgba());
}

TEST_F(AnimationTest, KeyedSwitcherPicturesShowOnlyWhatTheChildrenDraw) {
  // Texts laid over a surface: the moving pictures must not cover it with a background.
  QWidget window;
  auto* switcher =
      new KeyedSwitcher({KeyedSwitcher::Entry::slideUp, 0.6, Motions::medium()}, &window);
  switcher->setGeometry(0, 0, 90, 30);
  const auto text = [](const QString& shown) {
    auto* made = new Text(shown, Kv::disp(600, 17));
    made->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return made;
  };
  switcher->setChild("hidden", text("\u2022\u2022\u2022"));
  window.show();
  Motions::setSlowdown(8);
  switcher->setChild("shown", text("518"));
  ASSERT_TRUE(switcher->animating());
  runFor(300ms);
  const QImage halfway = picture(*switcher);
  int mostOpaque = 0;  // where neither text lies
  for (int y = 0; y < halfway.height(); ++y) {
    // The texts are aligned right in 90 pixels, so the first 30 columns stay free of ink, and any
    // alpha there would come from a background.
    for (int x = 0; x < 30; ++x) mostOpaque = std::max(mostOpaque, qAlpha(halfway.pixel(x, y)));
  }
  EXPECT_EQ(mostOpaque, 0);
  int textOpaque = 0;  // and the texts do show
  for (int y = 0; y < halfway.height(); ++y) {
    for (int x = 50; x < 90; ++x) textOpaque = std::max(textOpaque, qAlpha(halfway.pixel(x, y)));
  }
  // Without this check an entirely blank picture would pass the one above.
  EXPECT_GT(textOpaque, 60);
}

}  // namespace
}  // namespace kivo::test
