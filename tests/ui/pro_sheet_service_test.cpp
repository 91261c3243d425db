/*
 * Takes a purchase of Pro through the real engine and a local service, from Home over the
 * Locations screen to the offer. A test picks the account first, opens the window, searches for a
 * city and acts on the sheet that may appear. Payment is a direct request to the page that the
 * fake browser noted; the sheet learns of it only by polling. Results are read from the route
 * depth, the engine's state and the service's last request.
 */
#include <QElapsedTimer>
#include <QTest>
#include <QUrl>

#include "data/locations.h"
#include "kit/big_button.h"
#include "kit/text.h"
#include "kit/text_field.h"
#include "screens/locations.h"
#include "screens/locations/section_head.h"
#include "screens/pro/cycle_card.h"
#include "screens/pro_sheet.h"
#include "service_screen_fixture.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The Pro sheet over Locations; the test pays on the payment page as a person would.
class ProSheetService : public ServiceScreenTest {
 protected:
  // The engine is given its account before the window exists, so the screens start out with the
  // right plan. Returns null when Home has no such button.
  Locations* openLocations(bool pro) {
    world.holdNumber(world.makeAccount(pro));
    window = std::make_unique<ScreenWindow>(world.engine());
    if (!window->tap(u"Choose a location"_s)) return nullptr;
    return window->shown<Locations>();
  }
  // Return acts on the search result. The answer is null when no sheet came up, which is what a
  // Pro account should see.
  ProSheet* offerFor(Locations& screen, const QString& city) {
    QTest::keyClicks(screen.search(), city);
    window->key(Qt::Key_Return);
    return window->shown<ProSheet>();
  }
};

TEST_F(ProSheetService, PayingInTheBrowserClosesTheSheetAndConnectsToTheWantedPlace) {
  Locations* screen = openLocations(/*pro=*/false);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->proSection()->note()->text(), u"55 countries. Tap one to unlock Pro"_s);
  ProSheet* sheet = offerFor(*screen, u"berlin"_s);
  ASSERT_NE(sheet, nullptr);
  QTest::mouseClick(sheet->monthly(), Qt::LeftButton);
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return sheet->waiting(); }, 20s));
  // The browser script is a process of its own, so its note can arrive after the sheet has begun
  // to wait.
  ASSERT_TRUE(runUntil([&] { return !opened().isEmpty(); }));
  const QUrl page(opened());
  EXPECT_EQ(page.scheme(), u"https"_s);
  EXPECT_EQ(page.port(), world.service().port());
  // Opening the page alone must not unlock anything.
  EXPECT_FALSE(world.engine().pro());

  // "Pay" on the payment page; the next poll, at most 4 seconds later, closes the sheet.
  call(u"POST"_s, page.path());
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(runUntil([&] { return window->nav().depth() == 1; }, 15s));
  // One full poll interval may pass before the payment is noticed; the other 3 s allow for the
  // request itself.
  EXPECT_LT(clock.elapsed(), ProSheet::pollMs + 3000);
  EXPECT_TRUE(world.engine().pro());
  EXPECT_EQ(world.engine().place(), berlin());
  // Connecting to Berlin (the engine first asks where the PC is seen from).
  EXPECT_TRUE(runUntil([&] { return world.engine().phase() != Phase::off; }, 10s));
}

TEST_F(ProSheetService, AProAccountPicksProPlacesWithoutTheOffer) {
  Locations* screen = openLocations(/*pro=*/true);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->proSection()->note()->text(), u"55 countries, unlocked"_s);
  EXPECT_EQ(offerFor(*screen, u"berlin"_s), nullptr);
  // Picking a place also leaves Locations, so only Home remains.
  EXPECT_EQ(window->nav().depth(), 1);
  EXPECT_EQ(world.engine().place(), berlin());
}

TEST_F(ProSheetService, ClosingWhileWaitingStopsAskingTheService) {
  // TearDown in the fixture puts the normal interval back.
  ProSheet::setPollInterval(50);
  Locations* screen = openLocations(/*pro=*/false);
  ASSERT_NE(screen, nullptr);
  ProSheet* sheet = offerFor(*screen, u"tokyo"_s);
  ASSERT_NE(sheet, nullptr);
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  // A last request for the account shows that polling has begun.
  ASSERT_TRUE(runUntil(
      [&] {
        const auto last = world.service().lastRequest();
        return last && last->value(u"path").toString() == u"/api/account"_s;
      },
      20s));
  window->key(Qt::Key_Escape);
  // Escape closes just the sheet; Home and Locations remain.
  EXPECT_EQ(window->nav().depth(), 2);
  runFor(100ms);  // an answer still under way lands and is dropped
  // This request serves as a marker. A poll after it would take its place as the last request, and
  // the 400 ms that follow cover eight intervals of 50 ms.
  call(u"GET"_s, u"/api/me"_s);
  runFor(400ms);
  EXPECT_EQ(world.service().lastRequest()->value(u"path").toString(), u"/api/me"_s);
  EXPECT_EQ(world.engine().place(), freePlace());
}

TEST_F(ProSheetService, CheckoutRefusalShowsTheServicesReason) {
  Locations* screen = openLocations(/*pro=*/false);
  ASSERT_NE(screen, nullptr);
  // Payment is closed only now, after the screen is open, so the refusal meets the checkout
  // itself.
  world.service().configure(ApiObject{{u"closed"_s, true}});
  ProSheet* sheet = offerFor(*screen, u"paris"_s);
  ASSERT_NE(sheet, nullptr);
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return sheet->error().has_value(); }, 20s));
  EXPECT_EQ(sheet->errorText()->text(), u"Payment is not open right now. Try again later."_s);
  EXPECT_FALSE(sheet->waiting());
  EXPECT_TRUE(opened().isEmpty());
}

}  // namespace
}  // namespace kivo::test
