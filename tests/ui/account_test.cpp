/*
 * Checks the Account screen's faces, labels, colours, motions and lifetime against an engine that
 * the tests script. A test sets the engine's account, answers and delay, calls open() to push the
 * screen, and then taps by label or clicks a widget directly. With no delay the result can be read
 * right after the tap; with one, the state in between can be checked before runUntil waits for the
 * end, so the delay has to be set before the request starts. The last test closes the screen while
 * requests are under way and lets their answers arrive afterwards.
 */
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/preview_engine.h"
#include "kit/big_button.h"
#include "kit/glyph_chip.h"
#include "kit/keyed_switcher.h"
#include "kit/page_route.h"
#include "kit/scroll_area.h"
#include "kit/struck.h"
#include "kit/text.h"
#include "kit/text_field.h"
#include "screen_fixture.h"
#include "screens/account.h"
#include "screens/account/digit_box.h"
#include "screens/account/empty_block.h"
#include "screens/account/forget_box.h"
#include "screens/account/not_on_file.h"
#include "screens/account/number_entry.h"
#include "screens/account/plan_block.h"
#include "screens/account/plan_line.h"
#include "screens/account/ticket.h"
#include "screens/number/copy_chip.h"
#include "screens/number/link_text.h"
#include "screens/number/number_field.h"
#include "screens/number/number_made.h"
#include "screens/number/save_warning.h"
#include "screens/pro_sheet.h"
#include "support/account_engine.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;

const QString previewNumber = QString::fromLatin1(PreviewEngine::previewNumber);
// One Ticket::hidden text for each group, which is what boxes() returns while the digits are
// covered.
const QStringList hiddenBoxes(Ticket::groups, Ticket::hidden);
// Joined, these groups must give previewNumber, 518204736195042; tests compare the boxes with this
// list after giving the engine that number, so the two change together.
const QStringList previewGroups{"518", "204", "736", "195", "042"};

// The Account screen pushed over Home in the client's window, with an engine whose account
// the test shapes and whose answers it scripts.
class AccountTest : public UiTest {
 public:
  // Public, like the rest of the fixture, because the last test's lambdas reach in through an
  // AccountTest&. C++ lets a derived test class use protected members only through its own type,
  // so protected ones would not compile there.
  void SetUp() override {
    UiTest::SetUp();
    Motions::setSlowdown(0);
    window = std::make_unique<ScreenWindow>(engine);
    // Keyboard focus in Qt belongs to the active window, and many tests type.
    ASSERT_TRUE(window->active());
  }
  // The window, and the screens in it, go while the engine is still alive; the loop then runs so
  // that delayed answers come in before the base class tears down.
  void TearDown() override {
    window.reset();
    runFor(20ms);  // answers still under way land on nothing
    UiTest::TearDown();
  }

  // Pushes the screen straight onto Home instead of tapping Home's button, and does not wait for
  // anything. The route takes the new Account over: closing the route deletes it and leaves the
  // returned pointer dangling.
  Account* open() {
    window->nav().push(slide(new Account(engine)));
    screen = window->shown<Account>();
    return screen;
  }

  // Reads the groups from left to right, so a comparison with a list checks their order as well as
  // their text.
  QStringList boxes() const {
    QStringList texts;
    for (int i = 0; i < Ticket::groups; ++i) texts << screen->ticket()->box(i)->text();
    return texts;
  }

  // Adds to what the field already holds, so a caller that wants a fresh number clears it first.
  // The entry must be open, since the click goes to its field.
  void type(const QString& keys) const {
    QTest::mouseClick(screen->entry()->field(), Qt::LeftButton);
    QTest::keyClicks(screen->entry()->field()->field(), keys);
  }

  // For widgets whose label changes or that a test already holds. A failed ASSERT here leaves this
  // helper but not the calling test, which goes on after the call.
  void click(QWidget* widget) const {
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton);
  }

  // Declared before the window so that it outlives it; the screens keep using it until they are
  // destroyed.
  AccountEngine engine;
  // Before the window, which reads it until it is gone.
  PreviewEngine preview;
  std::unique_ptr<ScreenWindow> window;
  // Not owned, and invalid once its route has closed; the last test sets it back to null for that
  // reason.
  Account* screen = nullptr;
};

TEST_F(AccountTest, OpensWithTheDigitsHiddenAndEachToggleSlidesTheGroupsIn) {
  // The number is in place before the screen opens, so the ticket is its first face and the digits
  // start hidden.
  QCoro::waitFor(engine.useNumber(previewNumber));
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(engine.refreshes, 1);  // the plan is asked for afresh
  EXPECT_FALSE(screen->emptyBlock()->isVisible());
  EXPECT_TRUE(screen->ticket()->isVisible());
  EXPECT_TRUE(screen->saveWarning()->isVisible());
  EXPECT_EQ(boxes(), hiddenBoxes);
  GlyphChip* toggle = screen->ticket()->toggle();
  EXPECT_EQ(toggle->accessibleName(), "Show digits");
  // The chip carries the full number while the boxes hide it, so copying does not need the digits
  // on show.
  EXPECT_EQ(screen->ticket()->copyChip()->number(), previewNumber);
  // The stub is a raised strip inside the card's rounded shape; the corner outside is bare.
  const QImage ticket = picture(*screen->ticket());
  const int middle = ticket.height() / 2;
  // Halfway across the stub and 10 pixels down lies in the raised strip; 6 pixels past its edge is
  // card already; and (1, 1) falls outside the rounded corner, hence an alpha of 0.
  EXPECT_EQ(QColor(ticket.pixel(Ticket::stubWidth / 2, 10)).rgb(), Kv::raised.rgb());
  EXPECT_EQ(QColor(ticket.pixel(Ticket::stubWidth + 6, middle)).rgb(), Kv::card.rgb());
  EXPECT_EQ(qAlpha(ticket.pixel(1, 1)), 0);

  // SetUp's slowdown of 0 leaves no slide to observe, so normal speed is restored before the
  // toggle.
  Motions::setSlowdown(1);
  runFor(50ms);  // the ticket has been drawn
  ASSERT_TRUE(window->tap("Show digits"));
  // The boxes report their new text as soon as the toggle is tapped, while the slide is still
  // running.
  EXPECT_EQ(boxes(), previewGroups);  // in number order
  EXPECT_EQ(toggle->accessibleName(), "Hide digits");
  for (int i = 0; i < Ticket::groups; ++i)
    EXPECT_TRUE(screen->ticket()->box(i)->switcher()->animating()) << i;
  // Box 4 is the last of the five groups.
  ASSERT_TRUE(runUntil([&] { return !screen->ticket()->box(4)->switcher()->animating(); }));

  ASSERT_TRUE(window->tap("Hide digits"));
  EXPECT_EQ(boxes(), hiddenBoxes);
  EXPECT_TRUE(screen->ticket()->box(0)->switcher()->animating());
  EXPECT_EQ(toggle->accessibleName(), "Show digits");
  // A notification that changes nothing of the ticket starts nothing new.
  ASSERT_TRUE(runUntil([&] { return !screen->ticket()->box(0)->switcher()->animating(); }));
  // A phase change notifies the screen without touching the number or the toggle. The earlier
  // slide has ended by now, so one seen here would be new.
  engine.setPhase(Phase::connecting);
  EXPECT_FALSE(screen->ticket()->box(0)->switcher()->animating());
}

TEST_F(AccountTest, MakingANumberShowsItsDigitsAtOnceWithAFreePlan) {
  ASSERT_NE(open(), nullptr);
  EXPECT_TRUE(screen->emptyBlock()->isVisible());
  // The list's type is spelled out because the parts are pointers to different classes, from which
  // no common type would be deduced.
  for (QWidget* part : std::initializer_list<QWidget*>{
           screen->ticket(), screen->saveWarning(), screen->plan(), screen->useOther(),
           screen->takeOff(), screen->confirmation(), screen->entry()})
    EXPECT_FALSE(part->isVisible());
  EXPECT_TRUE(screen->notOnFile()->isVisible());

  // At the slowdown of 0 the later check for no animation would pass whatever the screen did;
  // normal speed gives it meaning.
  Motions::setSlowdown(1);
  ASSERT_TRUE(window->tap("Make my number"));
  EXPECT_EQ(engine.number(), previewNumber);
  EXPECT_TRUE(screen->showDigits());
  EXPECT_FALSE(screen->emptyBlock()->isVisible());
  EXPECT_TRUE(screen->ticket()->isVisible());
  EXPECT_EQ(boxes(), previewGroups);
  // The new number is simply there: its digits do not slide in over bullets.
  EXPECT_FALSE(screen->ticket()->box(0)->switcher()->animating());
  EXPECT_EQ(screen->ticket()->toggle()->accessibleName(), "Hide digits");
  EXPECT_EQ(screen->plan()->plan()->value()->text(), "Free");
  EXPECT_EQ(screen->plan()->devices()->value()->text(), "1 of 1");
}

TEST_F(AccountTest, AMakeUnderWaySaysSoAndTakesNoMoreTaps) {
  // Keeps the make under way for 150 ms, long enough to look at both buttons before the answer.
  engine.delay = 150ms;
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap("I already have a number"));
  // A complete number first makes the open button tappable, so that when it stops taking taps the
  // make is the cause and not missing digits.
  type("518204736195042");
  BigButton* make = screen->emptyBlock()->makeButton();
  EXPECT_TRUE(screen->entry()->openButton()->tappable());
  click(make);
  EXPECT_TRUE(screen->making());
  EXPECT_EQ(make->label(), "Making your number");
  EXPECT_FALSE(make->tappable());
  // Nothing else starts meanwhile, and the open does not claim to be under way.
  EXPECT_FALSE(screen->entry()->openButton()->tappable());
  EXPECT_EQ(screen->entry()->openButton()->label(), "Open the account");
  ASSERT_TRUE(runUntil([&] { return !screen->making(); }));
  EXPECT_EQ(engine.number(), previewNumber);
  // No number was handed to the engine to open: the typed digits were left alone while the make
  // ran.
  EXPECT_TRUE(engine.used.isEmpty());
}

TEST_F(AccountTest, AFailedMakeShowsItsTextUnderTheCardUntilTheNextTry) {
  const QString refusal = "Too many new numbers from this network. Try again in an hour.";
  engine.makeAnswer = refusal;
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap("Make my number"));
  EXPECT_FALSE(engine.number().has_value());
  // The digits are uncovered by a make that succeeds; a refused one leaves the setting as it was.
  EXPECT_FALSE(screen->showDigits());
  Text* error = screen->emptyBlock()->error();
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), refusal);
  EXPECT_EQ(error->style().color, Kv::rose);
  // Under the card, not inside it.
  EXPECT_GE(
      error->mapTo(screen, QPoint()).y(),
      screen->emptyBlock()->makeButton()->mapTo(screen, QPoint(0, BigButton::fixedHeight)).y());
  EXPECT_TRUE(screen->emptyBlock()->makeButton()->tappable());

  // Without a delay the answer would come within the tap, and an error cleared at the start could
  // not be told from one cleared by success.
  engine.delay = 100ms;
  // An empty makeAnswer lets the engine succeed; a text makes it refuse with that text.
  engine.makeAnswer.reset();
  ASSERT_TRUE(window->tap("Make my number"));
  EXPECT_FALSE(error->isVisible());  // cleared as the next request starts
  ASSERT_TRUE(runUntil([&] { return engine.number().has_value(); }));
  EXPECT_FALSE(screen->error().has_value());
}

TEST_F(AccountTest, OpenTheAccountNeedsExactly15DigitsAndEnterOpensWhateverIsTyped) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap("I already have a number"));
  EXPECT_FALSE(screen->emptyBlock()->haveNumber()->isVisible());
  BigButton* openButton = screen->entry()->openButton();
  EXPECT_EQ(openButton->label(), "Open the account");
  struct Case {
    QString typed;
    bool ready;
  };
  // The edges around 15: 14 digits are too few, 15 are enough, and typing a sixteenth does not
  // make the button unready again.
  for (const Case& c : {Case{"", false}, Case{"5", false}, Case{"51820473619504", false},
                        Case{"518204736195042", true}, Case{"5182047361950429", true}}) {
    // type() appends, so without this the digits of one case would count towards the next.
    screen->entry()->field()->field()->clear();
    type(c.typed);
    EXPECT_EQ(openButton->tappable(), c.ready) << c.typed.toStdString();
  }
  screen->entry()->field()->field()->clear();
  type("51820");
  window->key(Qt::Key_Return);
  // The five digits reach the engine as typed, because Enter does not ask whether the button is
  // ready. The engine judges the length. The exact list also shows that the cases above sent
  // nothing.
  EXPECT_EQ(engine.used, QStringList{"51820"});
}

TEST_F(AccountTest, CancelEmptiesTheEntryAndItsErrorAndTheEntryReopensEmpty) {
  // A refusal leaves both digits and an error behind, which gives Cancel two things to clear.
  engine.useAnswer = "No account has this number.";
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap("I already have a number"));
  type("518204736195042");
  ASSERT_TRUE(window->tap("Open the account"));
  ASSERT_TRUE(screen->error().has_value());
  ASSERT_TRUE(window->tap("Cancel"));
  EXPECT_FALSE(screen->entering());
  EXPECT_FALSE(screen->entry()->isVisible());
  EXPECT_TRUE(screen->digits().isEmpty());
  EXPECT_FALSE(screen->error().has_value());
  EXPECT_TRUE(screen->emptyBlock()->haveNumber()->isVisible());

  ASSERT_TRUE(window->tap("I already have a number"));
  // The field's own text is checked apart from the screen's digits(), since the two are kept in
  // different places and both have to be emptied.
  EXPECT_TRUE(screen->entry()->field()->field()->text().isEmpty());
  EXPECT_FALSE(screen->entry()->openButton()->tappable());
  EXPECT_FALSE(screen->entry()->field()->error());
  EXPECT_FALSE(screen->entry()->error()->isVisible());
}

TEST_F(AccountTest, AFailedOpenShowsItsTextUnderTheEntryAndTurnsTheFieldRose) {
  engine.useAnswer = "No account has this number.";
  // Without it the refusal would come within the tap, and the "Opening" label could not be seen.
  engine.delay = 100ms;
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap("I already have a number"));
  type("518204736195042");
  ASSERT_TRUE(window->tap("Open the account"));
  BigButton* openButton = screen->entry()->openButton();
  EXPECT_EQ(openButton->label(), "Opening");
  EXPECT_FALSE(openButton->tappable());
  // Either request holds back both buttons, but the label changes on the one that was tapped; the
  // make test above checks the reverse.
  EXPECT_FALSE(screen->emptyBlock()->makeButton()->tappable());
  // The make button is only held back: no make is under way.
  EXPECT_EQ(screen->emptyBlock()->makeButton()->label(), "Make my number");
  ASSERT_TRUE(runUntil([&] { return !screen->opening(); }));

  // The engine gets the plain digits, although the field shows them in groups of three with
  // spaces, as the check of its text below expects.
  EXPECT_EQ(engine.used, QStringList{"518204736195042"});
  EXPECT_FALSE(engine.number().has_value());
  Text* error = screen->entry()->error();
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), "No account has this number.");
  EXPECT_EQ(error->style().color, Kv::rose);
  EXPECT_FALSE(screen->emptyBlock()->error()->isVisible());  // said once, where it happened
  EXPECT_TRUE(screen->entering());
  EXPECT_EQ(screen->entry()->field()->field()->text(), "518 204 736 195 042");
  EXPECT_TRUE(openButton->tappable());  // ready for another try
  NumberField* field = screen->entry()->field();
  EXPECT_TRUE(field->error());
  runFor(300ms);  // the outline has blended to rose
  const QImage drawn = picture(*field);
  // The leftmost pixel at half height lies on the outline, clear of the rounded corners.
  EXPECT_EQ(QColor(drawn.pixel(0, field->height() / 2)).rgb(), Kv::rose.rgb());
}

TEST_F(AccountTest, ASuccessfulOpenClosesTheEntryAndShowsTheTicket) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap("I already have a number"));
  type("111222333444555");
  ASSERT_TRUE(window->tap("Open the account"));
  EXPECT_EQ(engine.number(), "111222333444555");
  EXPECT_FALSE(screen->entering());
  EXPECT_TRUE(screen->digits().isEmpty());
  EXPECT_TRUE(screen->ticket()->isVisible());
  // Opening an existing number leaves its digits covered, whereas making one shows them at once.
  EXPECT_EQ(boxes(), hiddenBoxes);
  EXPECT_TRUE(screen->useOther()->isVisible());

  // A different number from the ticket's face: the same entry, empty again.
  ASSERT_TRUE(window->tap("Use a different number on this PC"));
  EXPECT_FALSE(screen->useOther()->isVisible());
  EXPECT_TRUE(screen->entry()->isVisible());
  EXPECT_TRUE(screen->entry()->field()->field()->text().isEmpty());
  // Opened below the fold, it is brought into view down to its Cancel once laid out.
  runFor(50ms);
  QWidget* viewport = screen->list()->viewport();
  LinkText* cancel = screen->entry()->cancel();
  // A value above 0 shows that the list really scrolled; the next check puts the lower edge of
  // Cancel no further down than the viewport's own.
  EXPECT_GT(screen->list()->verticalScrollBar()->value(), 0);
  EXPECT_LE(cancel->mapTo(viewport, QPoint(0, cancel->height())).y(), viewport->height());
  // The number held so far is replaced directly, without being taken off first, and its successor
  // is hidden too until the toggle is tapped.
  type("999888777666555");
  window->key(Qt::Key_Return);
  EXPECT_EQ(engine.number(), "999888777666555");
  ASSERT_TRUE(window->tap("Show digits"));
  EXPECT_EQ(boxes(), (QStringList{"999", "888", "777", "666", "555"}));
}

TEST_F(AccountTest, ThePlanBlockFollowsThePlanAndTheRenewal) {
  // One plan state given to the engine and the block expected for it. An empty paidUntil means
  // that the date is not known yet, and an empty renews that no renewal is known, which differs
  // from false, a renewal that has been stopped.
  struct Case {
    const char* name;
    bool pro;
    std::optional<QString> paidUntil;
    std::optional<bool> renews;
    int devices;
    QString plan;
    QString untilLabel;  // empty: no such line
    QString untilValue;
    QString devicesValue;
    QString button;  // empty: no button
    // This and the colour are compared only when a button is expected, so the values in rows
    // without one are fillers.
    bool solid;
    QColor color;
    bool note;
  };
  // The renewal decides the label and button of a Pro plan: true gives "Renews on" and an offer to
  // stop, false gives "Pro ends on" and an offer to go on, and unknown gives "Renews on" with no
  // button. The device limit follows the plan, 1 for Free and 3 for Pro.
  const std::vector<Case> cases{
      {"free", false, {}, {}, 1, "Free", {}, {}, "1 of 1", "Get Pro", true, Kv::gold, false},
      {"renewing", true, "2027-03-01", true, 2, "Pro", "Renews on", "2027-03-01", "2 of 3",
       "Stop the renewal", false, Kv::text, true},
      {"ending", true, "2027-03-01", false, 1, "Pro", "Pro ends on", "2027-03-01", "1 of 3",
       "Keep Pro going", true, Kv::gold, false},
      {"no subscription",
       true,
       "2027-03-01",
       {},
       3,
       "Pro",
       "Renews on",
       "2027-03-01",
       "3 of 3",
       {},
       false,
       {},
       false},
      {"date not known",
       true,
       {},
       {},
       0,
       "Pro",
       "Renews on",
       "checking",
       "0 of 3",
       {},
       false,
       {},
       false},
  };
  QCoro::waitFor(engine.useNumber(previewNumber));
  ASSERT_NE(open(), nullptr);
  PlanBlock* plan = screen->plan();
  // The screen stays open across the cases, so each row after the first also checks that what the
  // row before showed is gone, such as the button once no renewal is known.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.setPlan(c.pro, c.paidUntil, c.renews, c.devices);  // redrawn on the notification
    EXPECT_EQ(plan->plan()->value()->text(), c.plan);
    EXPECT_EQ(plan->until()->isVisible(), !c.untilLabel.isEmpty());
    if (!c.untilLabel.isEmpty()) {
      EXPECT_EQ(plan->until()->label()->text(), c.untilLabel);
      EXPECT_EQ(plan->until()->value()->text(), c.untilValue);
    }
    EXPECT_EQ(plan->devices()->value()->text(), c.devicesValue);
    EXPECT_EQ(plan->button()->isVisible(), !c.button.isEmpty());
    if (!c.button.isEmpty()) {
      EXPECT_EQ(plan->button()->label(), c.button);
      EXPECT_EQ(plan->button()->solid(), c.solid);
      EXPECT_EQ(plan->button()->color(), c.color);
      EXPECT_TRUE(plan->button()->tappable());
    }
    EXPECT_EQ(plan->note()->isVisible(), c.note);
  }
}

TEST_F(AccountTest, WithThePreviewEngineThePlanIsFreeAndGetProOpensTheOffer) {
  // Replaces the window from SetUp, so Home and the Account screen both run on the preview engine.
  window = std::make_unique<ScreenWindow>(preview);
  // The number is made before the screen is pushed, so the plan block is on show from the start.
  QCoro::waitFor(preview.makeNumber());
  window->nav().push(slide(new Account(preview)));
  screen = window->shown<Account>();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->plan()->plan()->value()->text(), "Free");
  EXPECT_FALSE(screen->plan()->until()->isVisible());
  EXPECT_EQ(screen->plan()->devices()->value()->text(), "1 of 1");
  ASSERT_TRUE(window->tap("Get Pro"));
  auto* sheet = window->shown<ProSheet>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->heading()->text(), "Every location, unlocked.");
  window->key(Qt::Key_Escape);
  // Closing the offer uncovers the same Account object, which stayed beneath it.
  EXPECT_EQ(window->shown<Account>(), screen);
}

TEST_F(AccountTest, RenewalButtonsAskTheEngineAndShowItsRefusalUnderThePlan) {
  struct Case {
    bool renews;
    QString button;
  };
  QCoro::waitFor(engine.useNumber(previewNumber));
  ASSERT_NE(open(), nullptr);
  PlanBlock* plan = screen->plan();
  for (const Case& c : {Case{true, "Stop the renewal"}, Case{false, "Keep Pro going"}}) {
    SCOPED_TRACE(c.button.toStdString());
    // The second tap below adds to this record too, so it is emptied for the next case.
    engine.renewals.clear();
    // Sets the renewal anew, since the first case ends with it switched to the opposite value.
    engine.setPlan(true, "2027-03-01", c.renews, 1);
    engine.renewalAnswer = "This account has no subscription to change.";
    engine.delay = 100ms;
    ASSERT_TRUE(window->tap(c.button));
    EXPECT_TRUE(plan->button()->tappable());  // stays usable while the change runs
    ASSERT_TRUE(runUntil([&] { return screen->planError().has_value(); }));
    // The request carries the opposite of the present state: a plan that renews asks for false, a
    // stopped one for true.
    EXPECT_EQ(engine.renewals, QList<bool>{!c.renews});
    EXPECT_TRUE(plan->error()->isVisible());
    EXPECT_EQ(plan->error()->text(), "This account has no subscription to change.");
    EXPECT_EQ(plan->error()->style().color, Kv::rose);
    EXPECT_EQ(engine.renews(), c.renews);  // the lines keep the engine's values
    EXPECT_EQ(plan->button()->label(), c.button);

    // The text stays until the next change answers, which here succeeds.
    engine.renewalAnswer.reset();
    ASSERT_TRUE(window->tap(c.button));
    // The 100 ms delay still applies, so the old refusal can be seen while the new request runs. A
    // make differs here: it clears its error as it starts.
    EXPECT_TRUE(plan->error()->isVisible());
    ASSERT_TRUE(runUntil([&] { return !screen->planError().has_value(); }));
    EXPECT_FALSE(plan->error()->isVisible());
    EXPECT_EQ(engine.renews(), !c.renews);
    EXPECT_NE(plan->button()->label(), c.button);
  }
}

TEST_F(AccountTest, TakingTheNumberOffAsksFirstAndReturnsToTheEmptyFace) {
  QCoro::waitFor(engine.useNumber(previewNumber));
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap("Take the number off this PC"));
  // The question takes the place of the link that opened it, so the two are not visible together.
  EXPECT_TRUE(screen->confirmation()->isVisible());
  EXPECT_FALSE(screen->takeOff()->isVisible());
  ASSERT_TRUE(window->tap("Keep it"));
  EXPECT_FALSE(screen->confirmation()->isVisible());
  EXPECT_TRUE(screen->takeOff()->isVisible());
  // Declining leaves the engine's number untouched, and the question can be asked again below.
  EXPECT_EQ(engine.number(), previewNumber);

  ASSERT_TRUE(window->tap("Take the number off this PC"));
  // The scripted engine answers without delay here, so the empty face is checked right after the
  // tap.
  ASSERT_TRUE(window->tap("Yes, take it off"));
  EXPECT_FALSE(engine.number().has_value());
  EXPECT_FALSE(screen->confirming());
  EXPECT_TRUE(screen->emptyBlock()->isVisible());
  EXPECT_EQ(screen->emptyBlock()->makeButton()->label(), "Make my number");
  for (QWidget* part : std::initializer_list<QWidget*>{screen->ticket(), screen->plan(),
                                                       screen->confirmation(), screen->takeOff()})
    EXPECT_FALSE(part->isVisible());
}

TEST_F(AccountTest, NotOnFileStrikesItsFourWordsForGood) {
  ASSERT_NE(open(), nullptr);
  QStringList words;
  for (Struck* word : screen->notOnFile()->words()) {
    words << word->child()->text();
    EXPECT_TRUE(word->struck());
    // struck() is the state and progress() how far the line is drawn; 1.0 on opening means it is
    // complete without a motion to wait for.
    EXPECT_EQ(word->progress(), 1.0);
  }
  EXPECT_EQ(words, (QStringList{"Email", "Name", "Phone", "Password"}));
  ASSERT_TRUE(window->tap("Make my number"));  // nothing the screen does unstrikes them
  for (Struck* word : screen->notOnFile()->words()) EXPECT_EQ(word->progress(), 1.0);
}

// Freed memory is overwritten while it lives, so a screen touched after its end crashes
// rather than passing by luck.
class PoisonedFrees {
 public:
#ifdef __GLIBC__
  PoisonedFrees() {
    // With M_PERTURB set, glibc fills freed blocks with the given byte and new ones, except from
    // calloc, with its complement: here 0xA5 and 0x5A. The setting covers the whole process. With
    // another C library the class is empty and the test runs without this help.
    mallopt(M_PERTURB, 0xA5);
  }
  ~PoisonedFrees() {
    // A value of 0 turns the filling off again, so the object's scope bounds the effect.
    mallopt(M_PERTURB, 0);
  }
#endif
};

TEST_F(AccountTest, AnAnswerAfterTheScreenClosedTouchesNothing) {
  struct Case {
    const char* name;
    // Starts one request and returns while it is still under way.
    std::function<void(AccountTest&)> start;
    bool madeNumber = false;  // Home then shows the new number's sheet
  };
  const std::vector<Case> cases{
      {"make", [](AccountTest& t) { t.click(t.screen->emptyBlock()->makeButton()); }, true},
      {"open",
       [](AccountTest& t) {
         t.click(t.screen->emptyBlock()->haveNumber());
         t.type("518204736195042");
         t.click(t.screen->entry()->openButton());
       }},
      {"renewal",
       [](AccountTest& t) {
         // The fixture's 150 ms delay is already set by now, so this waits until the number is in
         // place; the renewal button belongs to the plan shown with a number.
         QCoro::waitFor(t.engine.useNumber(previewNumber));
         t.engine.setPlan(true, "2027-03-01", true, 1);
         t.click(t.screen->plan()->button());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the empty face. The delay is 0 again at this point, reset at the end
    // of the previous round, and is raised below for the request under test.
    QCoro::waitFor(engine.forgetNumber());
    engine.setPlan(false, {}, {}, 0);
    engine.delay = 150ms;
    ASSERT_NE(open(), nullptr);
    c.start(*this);
    // click() cannot stop the test when its own checks fail, so this makes sure that a request
    // really started. The renewal has no flag like the other two and is recognised by the engine's
    // record, which is why that is cleared after each round.
    ASSERT_TRUE(screen->making() || screen->opening() || !engine.renewals.isEmpty());
    // Created before the close, so that the screen's memory is overwritten as it is freed, and
    // kept until the round ends, past the late answer.
    PoisonedFrees poisoned;
    QPointer<Account> closing(screen);
    window->key(Qt::Key_Escape);
    ASSERT_EQ(window->nav().depth(), 1);
    // A deleteLater() takes effect when its event is handled. Sending those events now makes sure
    // that the screen is gone before the answer comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the route's end
    ASSERT_TRUE(closing.isNull());
    screen = nullptr;
    // Twice the 150 ms delay, so the answer arrives within this wait.
    runFor(300ms);  // the answer arrives
    if (c.madeNumber) {
      // With the Account screen gone the sheet still appears, and Escape then takes the window
      // back to Home, at depth 1.
      EXPECT_NE(window->shown<NumberMade>(), nullptr);
      window->key(Qt::Key_Escape);
    }
    EXPECT_EQ(window->nav().depth(), 1);
    engine.delay = 0ms;
    engine.renewals.clear();
  }
  // The renewal case ran last and set this number; closing the screen did not undo it.
  EXPECT_EQ(engine.number(), previewNumber);
}

}  // namespace
}  // namespace kivo::test
