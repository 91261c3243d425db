/*
 * Drives one app window through its screens and sheets and saves a picture after each change. A
 * single fake engine backs the whole run, so state set for one picture, such as the chosen place,
 * is still set for later ones unless something changes it. Each section pushes or shows its page,
 * alters it through its controls or the engine, then pops it and settles before the next begins.
 */
#include "gallery/screens.h"

#include <QScrollBar>
#include <QTest>

#include "data/locations.h"
#include "gallery/capture.h"
#include "gallery/states.h"
#include "kit/big_button.h"
#include "kit/navigator.h"
#include "kit/page_route.h"
#include "kit/scroll_area.h"
#include "kit/sheet_route.h"
#include "kit/text_field.h"
#include "screens/kivo_app.h"
#include "screens/locations.h"
#include "screens/locations/location_row.h"
#include "screens/number/number_made.h"
#include "screens/pro/cycle_card.h"
#include "screens/pro_sheet.h"
#include "screens/settings.h"
#include "support/offer_engine.h"

namespace kivo::gallery {

namespace {

// Looks in the topmost route's view for the first descendant of type T. Gives null when there is
// no route or no such descendant, so call it while the wanted page is on top.
template <typename T>
T* top(KivoApp& app) {
  Route* route = app.navigator()->top();
  return route ? route->view()->findChild<T*>() : nullptr;
}

}  // namespace

bool saveScreens(const QString& folder) {
  // Declared before the window that uses it, so it is destroyed after it.
  test::OfferEngine engine;
  ShownWindow shown(engine);
  KivoApp& app = shown.app();
  Navigator& nav = shown.nav();
  bool ok = true;

  // Locations: everything, a search, no match, the list scrolled with the selected place.
  auto* locations = new Locations(engine);
  nav.push(slide(locations));
  // &= does not short-circuit: a failed save makes the result false, yet the later pictures are
  // still attempted.
  ok &= save(app, folder + "/locations.png");
  hover(*locations->rows()[3]);
  ok &= save(app, folder + "/locations_hover.png");
  QTest::keyClicks(locations->search(), "ger");
  ok &= save(app, folder + "/locations_ger.png");
  // setText replaces the typed "ger", where more key clicks would add to it.
  locations->search()->setText("atlantis");
  ok &= save(app, folder + "/locations_none.png");
  locations->search()->clear();
  engine.setPlace(*findPlace(u"JP-Tokyo"));
  locations->search()->setText(" ");
  locations->list()->verticalScrollBar()->setValue(1500);
  ok &= save(app, folder + "/locations_scrolled.png");
  nav.pop();
  settle();

  // Settings, at the top and scrolled to the end.
  engine.setStartWithWindows(true);
  auto* settings = new Settings(engine);
  nav.push(slide(settings));
  ok &= save(app, folder + "/settings.png");
  // The scroll bar clamps the value to its maximum, so any number past the end lands on the end.
  settings->findChild<ScrollArea*>()->verticalScrollBar()->setValue(10000);
  hover(*settings->quit());
  ok &= save(app, folder + "/settings_end.png");
  nav.pop();
  settle();

  // The Pro sheet: opened for a place, monthly chosen, an error, waiting for the payment.
  showPro(&nav, engine, *findPlace(u"DE-Berlin"));
  ok &= save(app, folder + "/pro_sheet.png");
  auto* sheet = top<ProSheet>(app);
  QTest::mouseClick(sheet->monthly(), Qt::LeftButton);
  hover(*sheet->yearly());
  ok &= save(app, folder + "/pro_sheet_monthly.png");
  // Set before the click, since the button's checkout reads it. Here only the second field, the
  // error text, is filled; the next answer fills only the first.
  engine.checkoutAnswer = {{}, QStringLiteral("Payment is not open right now. Try again later.")};
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  ok &= save(app, folder + "/pro_sheet_error.png");
  engine.checkoutAnswer = {QStringLiteral("kivo-gallery:pay"), {}};
  QTest::mouseClick(sheet->buyButton(), Qt::LeftButton);
  ok &= save(app, folder + "/pro_sheet_waiting.png");
  nav.pop();
  settle();
  showPro(&nav, engine);
  ok &= save(app, folder + "/pro_sheet_any.png");
  nav.pop();
  settle();

  // The new number's sheet.
  engine.makeNumber();
  showSheet<bool>(&nav, [&engine] { return new NumberMade(engine); });
  ok &= save(app, folder + "/number_made.png");
  nav.pop();
  settle();
  return ok;
}

}  // namespace kivo::gallery
