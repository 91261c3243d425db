/*
 * Drives a real Account screen with mouse and key events over a scripted engine and saves a PNG
 * after each step. The steps build on one another: a refused number leaves the entry open,
 * cancelling it gives way to making a number, and a second screen is pushed once that has ended.
 * Answers and delays are set on the engine before the click that meets them. Write results are
 * gathered in one flag, so a failed picture does not stop the later ones.
 */
#include "gallery/account_pictures.h"

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

#include "gallery/capture.h"
#include "gallery/states.h"
#include "kit/big_button.h"
#include "kit/glyph_chip.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "kit/page_route.h"
#include "kit/scroll_area.h"
#include "kit/text_field.h"
#include "screens/account.h"
#include "screens/account/empty_block.h"
#include "screens/account/number_entry.h"
#include "screens/account/plan_block.h"
#include "screens/account/ticket.h"
#include "screens/kivo_app.h"
#include "screens/number/copy_chip.h"
#include "screens/number/link_text.h"
#include "screens/number/number_field.h"
#include "support/account_engine.h"

namespace kivo::gallery {

using namespace std::chrono_literals;

namespace {

const QString number = QStringLiteral("518204736195042");

void scrollToEnd(Account& screen) {
  settle();  // laid out with what changed
  // The maximum is right only after the layout has run; read earlier, it would stop short of
  // content just added.
  screen.list()->verticalScrollBar()->setValue(screen.list()->verticalScrollBar()->maximum());
}

// Takes the pointer off `control`, which shows at rest again.
void leave(QWidget* control) {
  QEvent left(QEvent::Leave);
  QApplication::sendEvent(control, &left);
}

// The control must outlive its own click, as it is sent a Leave straight after; without that it
// would stay hovered in the next picture.
void click(QWidget* control) {
  QTest::mouseClick(control, Qt::LeftButton);
  leave(control);
}

}  // namespace

bool saveAccountPictures(const QString& folder) {
  // Declared before the window, so it is destroyed after the window that uses it.
  test::AccountEngine engine;
  ShownWindow shown(engine);
  KivoApp& app = shown.app();
  Navigator& nav = shown.nav();
  bool ok = true;
  const auto shot = [&](const QString& name) { ok &= save(app, folder + "/" + name + ".png"); };

  // No number: the card; the entry open after a failed open; a make under way.
  auto* screen = new Account(engine);
  nav.push(slide(screen));
  shot("account_empty");
  // Grabbing window 0 reads the screen itself, so this picture is taken on xcb alone. It starts at
  // the screen's corner, while the window is moved to (40, 40).
  if (shown.window().windowHandle() && QGuiApplication::platformName() == "xcb") {
    settle();
    const bool saved = shown.window()
                           .screen()
                           ->grabWindow(0, 0, 0, 496, 756)
                           .save(folder + "/account_on_screen.png");
    std::printf("%s %s\n", saved ? "wrote" : "could not write",
                qPrintable(folder + "/account_on_screen.png"));
    ok &= saved;
  }
  click(screen->emptyBlock()->haveNumber());
  click(screen->entry()->field());
  // Fourteen digits of the number and a 7 give 518204736195047, wrong in the last digit only.
  QTest::keyClicks(screen->entry()->field()->field(), number.left(14) + "7");
  engine.useAnswer = QStringLiteral("No account has this number.");
  click(screen->entry()->openButton());
  settle(300);  // the field's outline turns rose
  shot("account_entry_error");
  click(screen->entry()->cancel());
  // Longer than the 80 ms a shot settles for, so the picture catches the make still running.
  engine.delay = 1500ms;
  click(screen->emptyBlock()->makeButton());
  shot("account_making");
  while (screen->making()) settle(50);
  engine.delay = 0ms;

  // With a number: the ticket hidden and shown, each plan, the confirmation, a plan error.
  nav.pop();
  settle();
  screen = new Account(engine);
  nav.push(slide(screen));
  shot("account_ticket");
  // The digits half-way up, slowed down ten times.
  Motions::setSlowdown(10);
  click(screen->ticket()->toggle());
  // The shot settles for 80 ms more, so the grab comes about 430 ms in: 43 ms of the motion at
  // normal speed.
  settle(350);
  shot("account_digits_rising");
  Motions::setSlowdown(0);
  settle(4300);
  hover(*screen->ticket()->copyChip());
  shot("account_ticket_shown");
  leave(screen->ticket()->copyChip());

  struct Plan {
    const char* name;
    std::optional<QString> paidUntil;
    std::optional<bool> renews;
  };
  for (const Plan& plan : {Plan{"account_pro_renewing", QStringLiteral("2027-03-01"), true},
                           Plan{"account_pro_ending", QStringLiteral("2027-03-01"), false},
                           Plan{"account_pro_checking", std::nullopt, std::nullopt}}) {
    engine.setPlan(true, plan.paidUntil, plan.renews, 2);
    scrollToEnd(*screen);
    shot(plan.name);
  }

  // The loop ended on a plan with no date and no renewal known, so a renewing one is set again
  // before its button is clicked.
  engine.setPlan(true, QStringLiteral("2027-03-01"), true, 2);
  engine.renewalAnswer = QStringLiteral("This account has no subscription to change.");
  click(screen->plan()->button());
  settle();
  scrollToEnd(*screen);
  shot("account_plan_error");

  click(screen->takeOff());
  settle(300);  // scrolled to the question
  shot("account_confirm");
  click(screen->useOther());
  settle(300);
  shot("account_entry_over_ticket");

  nav.pop();
  settle();
  return ok;
}

}  // namespace kivo::gallery
