/*
 * Tests the Pro sheet against an engine whose checkout delay and moment of becoming Pro are set by
 * the test. open() starts showPro() as a coroutine and hands back the sheet on top; when the sheet
 * closes, the coroutine resumes and fills `answer`. In between, the sheet goes from the offer
 * through opening to waiting, where it polls the engine until the account is Pro, the user closes
 * it or the polls run out. The strip tests check positions by arithmetic and movement by running
 * the event loop.
 */
#include <QSet>
#include <QTest>

#include "data/locations.h"
#include "kit/big_button.h"
#include "kit/icon_btn.h"
#include "kit/spinner.h"
#include "kit/text.h"
#include "screen_fixture.h"
#include "screens/pro/cycle_card.h"
#include "screens/pro/flag_strip.h"
#include "screens/pro_sheet.h"
#include "support/offer_engine.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;

// The offer over the client's window; `answer` is what the sheet closed with.
class ProSheetTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Motions::setSlowdown(0);
    // Polls come every 5 ms, so even the 151 of the longest test pass quickly. The value is shared
    // by all sheets, hence the reset in TearDown.
    ProSheet::setPollInterval(5);
    window = std::make_unique<ScreenWindow>(engine);
  }
  void TearDown() override {
    // The sheet's caller learns of its end on the next turn of the loop, while `answer` lives.
    window.reset();
    runFor(20ms);
    ProSheet::setPollInterval(ProSheet::pollMs);
    UiTest::TearDown();
  }

  ProSheet* open(std::optional<Place> wanted = std::nullopt) {
    // The lambda captures nothing and takes `this` and the place as parameters. Parameters live in
    // the coroutine's frame, while captures would end with this temporary lambda, long before the
    // sheet closes.
    [](ProSheetTest* test, std::optional<Place> wanted) -> QCoro::Task<> {
      test->answer = co_await showPro(&test->window->nav(), test->engine, wanted);
    }(this, wanted);
    return window->shown<ProSheet>();
  }

  // Stands before the window, so it outlives the screens that use it.
  OfferEngine engine;
  std::unique_ptr<ScreenWindow> window;
  // Empty while the sheet is open, then true if the account became Pro and false if the sheet was
  // closed without it.
  std::optional<bool> answer;
};

TEST_F(ProSheetTest, HeadingAndButtonFollowThePlaceAndTheCycle) {
  ProSheet* sheet = open();  // without a place, as from Account
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->heading()->text(), "Every location, unlocked.");
  EXPECT_TRUE(sheet->yearly()->selected());
  EXPECT_FALSE(sheet->monthly()->selected());
  EXPECT_EQ(sheet->buyButton()->label(), "Get Pro for $83.88 a year");
  QTest::mouseClick(sheet->monthly(), Qt::LeftButton);
  EXPECT_EQ(sheet->cycle(), "monthly");
  EXPECT_TRUE(sheet->monthly()->selected());
  EXPECT_FALSE(sheet->yearly()->selected());
  EXPECT_EQ(sheet->buyButton()->label(), "Get Pro for $9.99 a month");
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  EXPECT_EQ(engine.cycles, QStringList{"monthly"});
  // Closes the first sheet, so that the next open() finds the new one on top.
  window->key(Qt::Key_Escape);

  sheet = open(*findPlace(u"DE-Berlin"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->heading()->text(), "Berlin is a Pro location.");
}

TEST_F(ProSheetTest, CheckoutFailureShowsTheEnginesTextAndTheButtonComesBack) {
  PreviewEngine preview;  // its checkout always fails
  // With a Pro place selected and no Pro account, Home offers the unlock button that the test
  // taps.
  preview.select(*findPlace(u"DE-Berlin"));
  ScreenWindow own(preview);
  ASSERT_TRUE(own.tap("Unlock with Pro"));
  ProSheet* sheet = own.shown<ProSheet>();
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return sheet->error().has_value(); }));
  EXPECT_TRUE(sheet->errorText()->isVisible());
  EXPECT_EQ(sheet->errorText()->text(), "The preview cannot take payments.");
  EXPECT_EQ(sheet->errorText()->style().color, Kv::rose);
  EXPECT_FALSE(sheet->waiting());
  EXPECT_TRUE(sheet->buyButton()->isVisible());
  EXPECT_TRUE(sheet->buyButton()->tappable());
}

TEST_F(ProSheetTest, ASecondTapWhileOpeningDoesNothing) {
  // Holds the sheet in its opening state long enough for the second click to fall into it.
  engine.checkoutDelay = 200ms;
  ProSheet* sheet = open();
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  EXPECT_TRUE(sheet->opening());
  EXPECT_EQ(sheet->buyButton()->label(), "Opening the payment page");
  EXPECT_FALSE(sheet->buyButton()->tappable());
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return sheet->waiting(); }));
  // A single entry shows that the second click started no checkout; "yearly" is the choice the
  // sheet begins with.
  EXPECT_EQ(engine.cycles, QStringList{"yearly"});
  EXPECT_FALSE(sheet->buyButton()->isVisible());
  EXPECT_TRUE(sheet->waitingPanel()->isVisible());
  EXPECT_TRUE(sheet->waitingPanel()->findChild<Spinner*>()->isVisible());
}

TEST_F(ProSheetTest, PollClosesTheSheetWithTrueOnceTheAccountIsPro) {
  engine.proAfterRefreshes = 3;
  ProSheet* sheet = open();
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  // Waits for the answer and not for the route, since the coroutine may resume only after the
  // sheet has left.
  ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer, true);
  EXPECT_EQ(engine.refreshes, 3);
  EXPECT_EQ(window->nav().depth(), 1);
}

TEST_F(ProSheetTest, ClosingWhileWaitingStopsThePolling) {
  ProSheet* sheet = open();
  // Becomes null once the sheet is deleted, so the last check can cover both a deleted sheet and
  // one that merely stopped.
  QPointer<ProSheet> alive(sheet);
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return engine.refreshes >= 2; }));
  QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer, false);
  // Counted after the close; the 100 ms that follow would hold about twenty more polls.
  const int polls = engine.refreshes;
  runFor(100ms);
  EXPECT_EQ(engine.refreshes, polls);
  EXPECT_TRUE(alive.isNull() || !alive->polling());
}

TEST_F(ProSheetTest, GivesUpAfterThe151stPollWithoutPro) {
  ProSheet* sheet = open();
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  // waiting() is also false before the checkout has finished. Without the count of refreshes, this
  // condition would hold at once and the test would check too early.
  ASSERT_TRUE(runUntil([&] { return !sheet->waiting() && engine.refreshes > 0; }, 20s));
  EXPECT_EQ(engine.refreshes, 151);
  EXPECT_FALSE(sheet->polling());
  EXPECT_TRUE(sheet->buyButton()->isVisible());
  EXPECT_FALSE(sheet->error().has_value());  // no message
  // Time for about ten more polls, none of which may come.
  runFor(50ms);
  EXPECT_EQ(engine.refreshes, 151);
}

TEST_F(ProSheetTest, StripShowsEachProCountryOnceUnitedStatesLast) {
  const std::vector<Place>& flags = FlagStrip::flags();
  ASSERT_EQ(flags.size(), 55u);
  QStringList codes;
  for (const Place& place : flags) codes << place.code;
  // AU stands before AT, so the order goes by country name (Australia, Austria) and not by code.
  EXPECT_EQ(codes.mid(0, 4), (QStringList{"AL", "AR", "AU", "AT"}));
  EXPECT_EQ(codes.mid(53), (QStringList{"GB", "US"}));
  // A set drops duplicates, so 55 entries mean that no country appears twice.
  EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 55);
  for (const Place& place : flags) EXPECT_FALSE(place.free);
  // 38 pixels apart, the whole sequence once per 40 seconds: 52.25 pixels a second.
  EXPECT_EQ(FlagStrip::leftOf(1, 0), 38);
  // The sequence is 55 * 38 = 2090 pixels long. After 1/40 of the cycle, one second, it has moved
  // 52.25 pixels, so flag 55 stands at 2037.75.
  EXPECT_DOUBLE_EQ(FlagStrip::leftOf(55, 1.0 / 40), 55 * 38 - 55 * 38 / 40.0);
  // Index 55 is the first flag of the second copy. At the end of the cycle it stands where flag 0
  // began, so the jump back cannot be seen.
  EXPECT_DOUBLE_EQ(FlagStrip::leftOf(55, 1.0), FlagStrip::leftOf(0, 0));  // wraps seamlessly
}

TEST_F(ProSheetTest, StripAndSpinnerRunOnlyWhileTheSheetShows) {
  // Animations are switched back on, because this test measures real movement.
  Motions::setSlowdown(1);
  ProSheet* sheet = open();
  // Measuring starts after the sheet has slid in, so the transition does not count.
  ASSERT_TRUE(runUntil([&] { return !window->nav().transitioning(); }));
  FlagStrip* strip = sheet->strip();
  EXPECT_TRUE(strip->moving());
  EXPECT_EQ(strip->height(), 26);
  runFor(500ms);
  // About half a second of 40: an eightieth of the cycle.
  EXPECT_GT(strip->value(), 0.005);
  // Of a 40 s cycle, 0.005 is 0.2 s and 0.03 is 1.2 s, which leaves room around the expected
  // 0.0125 for a slow machine.
  EXPECT_LT(strip->value(), 0.03);
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return sheet->waiting(); }));
  auto* spinner = sheet->waitingPanel()->findChild<Spinner*>();
  ASSERT_TRUE(runUntil([&] { return spinner->turning() && spinner->angle() > 0; }));
  EXPECT_EQ(spinner->size(), QSize(18, 18));
  window->key(Qt::Key_Escape);
  // Both widgets are read after the close, so they must stop when the sheet closes and not only
  // when they are deleted.
  EXPECT_FALSE(strip->moving());
  EXPECT_FALSE(spinner->turning());
}

// Back from the tray, the strip goes on from where it stood, not from the first flag.
TEST_F(ProSheetTest, StripGoesOnFromWhereItStoodWhenTheWindowComesBack) {
  Motions::setSlowdown(1);
  ProSheet* sheet = open();
  ASSERT_TRUE(runUntil([&] { return !window->nav().transitioning(); }));
  FlagStrip* strip = sheet->strip();
  runFor(600ms);
  QWidget* host = window->app().window();
  host->hide();
  const double stood = strip->value();
  // 600 ms are 0.015 of the cycle, enough to tell a strip that goes on from one that starts over.
  ASSERT_GT(stood, 0.01);
  runFor(100ms);
  EXPECT_EQ(strip->value(), stood);  // hidden, it stands still
  host->show();
  ASSERT_TRUE(runUntil([&] { return strip->value() != stood; }));
  // A strip that began again at the first flag would show a smaller value here.
  EXPECT_GT(strip->value(), stood);
}

}  // namespace
}  // namespace kivo::test
