/*
 * Drives the location picker through real key, mouse and wheel events and checks which rows it
 * shows, what a pick does to the engine, and how the list scrolls. The fixture opens the screen
 * from Home, so navigator depth tells where a test stands: 1 is Home, 2 the picker, 3 the Pro
 * offer on top of it. Tests filter by typing in the search field, pick with a key or a click, then
 * read the outcome from that depth and from the engine's phase and place.
 */
#include <QScrollBar>
#include <QTest>

#include "data/locations.h"
#include "kit/big_button.h"
#include "kit/icon_btn.h"
#include "kit/scroll_area.h"
#include "kit/text.h"
#include "kit/text_field.h"
#include "screen_fixture.h"
#include "screens/locations.h"
#include "screens/locations/location_row.h"
#include "screens/locations/section_head.h"
#include "screens/pro_sheet.h"
#include "support/offer_engine.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;

// Locations opened from Home's button, over an engine that sells Pro.
class LocationsTest : public ScreenTest {
 protected:
  // Slowdown goes to 0 before the tap, so that opening the screen takes no animation time and it
  // can be looked up on the very next line.
  void SetUp() override {
    ScreenTest::SetUp();
    Motions::setSlowdown(0);
    window = std::make_unique<ScreenWindow>(engine);
    ASSERT_TRUE(window->tap("Choose a location"));
    screen = window->shown<Locations>();
    ASSERT_NE(screen, nullptr);
  }
  QStringList shownCities() const {
    QStringList cities;
    for (LocationRow* row : screen->shownRows()) cities << row->place().city;
    return cities;
  }
  // Selecting everything and pressing Delete drops the previous text first, so one test can search
  // several times. With an empty `text` no further keys are sent and the field is left blank.
  void search(const QString& text) {
    screen->search()->selectAll();
    QTest::keyClick(screen->search(), Qt::Key_Delete);
    QTest::keyClicks(screen->search(), text);
  }

  OfferEngine engine;
  Locations* screen = nullptr;
};

TEST_F(LocationsTest, SearchFindsCitiesAndCountriesButNotCodes) {
  EXPECT_TRUE(screen->search()->hasFocus());  // typing works at once
  struct Case {
    QString typed;
    QStringList cities;
    bool free;
    bool pro;
  };
  // Matches are substrings of the city or the country, in any case. "ger" finds Lagos through
  // Nigeria; "US" finds Sydney through Australia and Vilnius by its own name, but not New York,
  // which would match only by a country code. Blanks around "paris" are ignored, and a section
  // without matches hides its heading.
  const std::vector<Case> cases{
      {"ger", {"Frankfurt", "Berlin", "Dusseldorf", "Lagos"}, false, true},
      {"US",
       {"Sydney", "Vienna", "Graz", "Brussels", "Dusseldorf", "Vilnius", "Moscow", "St Petersburg"},
       false,
       true},
      {"uNiTeD",
       {"New York", "Dubai", "London", "Atlanta", "Chicago", "Kansas City", "Los Angeles", "Miami"},
       true,
       true},
      {"  paris  ", {"Paris"}, false, true},
      {"new york", {"New York"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    search(c.typed);
    EXPECT_EQ(shownCities(), c.cities);
    EXPECT_EQ(screen->freeSection()->isVisible(), c.free);
    EXPECT_EQ(screen->proSection()->isVisible(), c.pro);
    EXPECT_FALSE(screen->empty()->isVisible());
  }
  // Empty or blank: all 70, New York first under "FREE", the other 69 under "PRO".
  for (const QString& blank : {QString(), QString("   ")}) {
    search(blank);
    ASSERT_EQ(shownCities().size(), 70);
    EXPECT_EQ(shownCities().front(), "New York");
    EXPECT_EQ(screen->freeSection()->title()->text(), "FREE");
    EXPECT_EQ(screen->proSection()->title()->text(), "PRO");
    EXPECT_EQ(screen->proSection()->note()->text(), "55 countries. Tap one to unlock Pro");
  }
}

TEST_F(LocationsTest, NoMatchSaysSoAndEnterDoesNothing) {
  search("atlantis");
  EXPECT_TRUE(screen->empty()->isVisible());
  EXPECT_EQ(screen->empty()->text(), "No city or country matches that.");
  EXPECT_FALSE(screen->list()->isVisible());
  // With no row to pick, Enter must neither leave the screen nor start a connection: depth stays 2
  // and the phase stays off.
  window->key(Qt::Key_Return);
  runFor(50ms);
  EXPECT_EQ(window->nav().depth(), 2);
  EXPECT_EQ(engine.phase(), Phase::off);
}

TEST_F(LocationsTest, PickingTheChosenPlaceWhileOffConnectsAndReturnsHome) {
  EXPECT_TRUE(screen->rows().front()->selected());  // New York, with the check
  search("york");
  window->key(Qt::Key_Enter);  // the first match
  EXPECT_EQ(window->nav().depth(), 1);
  EXPECT_EQ(engine.phase(), Phase::connecting);
  EXPECT_EQ(engine.place(), freePlace());
}

TEST_F(LocationsTest, PickingWhileConnectedSwitchesThePlaceWithoutConnectingFromTheScreen) {
  engine.proAfterRefreshes = 0;
  QCoro::waitFor(engine.refreshAccount());  // Pro, but the preview still locks Pro places
  engine.setPhase(Phase::on);
  int phases = 0;
  // Counts notifications that arrive while the phase is connecting. It is added after the phase
  // was set to on, so only what the pick causes is counted; a second connect started by the screen
  // would raise the count above 1.
  engine.addListener([&] { phases += engine.phase() == Phase::connecting; });
  search("tokyo");
  QTest::mouseClick(screen->shownRows().front(), Qt::LeftButton);
  auto* sheet = window->shown<ProSheet>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->heading()->text(), "Tokyo is a Pro location.");
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  // The next poll finds Pro and the sheet closes with true; the screen goes on.
  ASSERT_TRUE(runUntil([&] { return window->nav().depth() == 1; }, 3s));
  EXPECT_EQ(engine.place().city, "Tokyo");
  EXPECT_EQ(phases, 1);  // the engine's own reconnect, once
}

TEST_F(LocationsTest, ClosingTheOfferLeavesThePlaceAndTheScreen) {
  struct Way {
    const char* name;
    std::function<void(ProSheet&)> close;
  };
  const std::vector<Way> ways{
      {"close button",
       [](ProSheet& sheet) { QTest::mouseClick(sheet.closeButton(), Qt::LeftButton); }},
      {"escape", [this](ProSheet&) { window->key(Qt::Key_Escape); }},
      {"barrier",
       [this](ProSheet&) {
         // A point near the window's corner, clear of the sheet, so the click lands on the
         // barrier.
         QTest::mouseClick(window->topView(), Qt::LeftButton, {}, QPoint(30, 30));
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    search("berlin");
    window->key(Qt::Key_Return);
    auto* sheet = window->shown<ProSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(window->nav().depth(), 3);
    way.close(*sheet);
    runFor(30ms);
    EXPECT_EQ(window->nav().depth(), 2);
    // The same pointer, so the picker under the sheet was kept and not rebuilt; the next way of
    // closing searches in it again.
    EXPECT_EQ(window->shown<Locations>(), screen);
    EXPECT_EQ(engine.place(), freePlace());
    EXPECT_EQ(engine.phase(), Phase::off);
  }
}

TEST_F(LocationsTest, RowsFillOnHoverAndTheListGlidesWithWheelAndKeys) {
  // The third row is not the chosen one, so its fill can come only from the hover.
  LocationRow* row = screen->shownRows()[2];
  const QImage rest = picture(*row);
  QEnterEvent enter(QPointF(50, 20), QPointF(50, 20), QPointF(50, 20));
  QApplication::sendEvent(row, &enter);
  EXPECT_EQ(picture(*row).pixel(4, 29), Kv::card.rgba());
  EXPECT_NE(picture(*row), rest);
  EXPECT_EQ(picture(*screen->shownRows()[0]).pixel(4, 29), Kv::raised.rgba());  // selected

  // Back to normal speed: at 0 the glide would be over before its midway position could be seen.
  Motions::setSlowdown(1);
  QScrollBar* bar = screen->list()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 2000);  // 70 rows do not fit
  // A wheel notch is 120 units, so -240 is two notches down and the glide must end at 2 *
  // wheelStep.
  QWheelEvent wheel(QPointF(100, 100), screen->list()->mapToGlobal(QPointF(100, 100)), QPoint(),
                    QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(screen->list()->viewport(), &wheel);
  runFor(60ms);
  EXPECT_GT(bar->value(), 0);
  EXPECT_LT(bar->value(), 2 * ScrollArea::wheelStep);  // gliding, not jumped
  ASSERT_TRUE(runUntil([&] { return bar->value() == 2 * ScrollArea::wheelStep; }));
  // Keys typed in the search field scroll the list.
  window->key(Qt::Key_PageDown);
  ASSERT_TRUE(runUntil([&] { return bar->value() > 2 * ScrollArea::wheelStep + 200; }));
  window->key(Qt::Key_Up);
  // Where the glide will end, not where the bar is now, so it can be read while the list still
  // moves.
  const int up = screen->list()->destination();
  ASSERT_TRUE(runUntil([&] { return bar->value() == up; }));
  // End and Home go to the list itself, not through the search field as the two keys before them.
  QTest::keyClick(screen->list(), Qt::Key_End);
  ASSERT_TRUE(runUntil([&] { return bar->value() == bar->maximum(); }));
  QTest::keyClick(screen->list(), Qt::Key_Home);
  ASSERT_TRUE(runUntil([&] { return bar->value() == 0; }));
}

}  // namespace
}  // namespace kivo::test
