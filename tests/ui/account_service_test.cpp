/*
 * Runs the Account screen in a window against the world's engine, service and daemon, and checks
 * the texts on screen, the engine's state and the files left in the state directory. Tests prepare
 * accounts, scripted service answers or daemon delays, then call open(), which taps through from
 * Home. From there they tap by label and poll with runUntil, because answers arrive while the
 * event loop runs. Scripted answers go to the requests that come next, so the moment at which a
 * test queues one decides which request receives it.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "kit/big_button.h"
#include "kit/page_route.h"
#include "kit/text.h"
#include "kit/text_field.h"
#include "screen_fixture.h"
#include "screens/account.h"
#include "screens/account/digit_box.h"
#include "screens/account/empty_block.h"
#include "screens/account/forget_box.h"
#include "screens/account/number_entry.h"
#include "screens/account/plan_block.h"
#include "screens/account/plan_line.h"
#include "screens/account/ticket.h"
#include "screens/number/grouped.h"
#include "screens/number/link_text.h"
#include "screens/number/number_field.h"
#include "screens/number/number_made.h"
#include "support/engine/engine_world.h"
#include "support/test_files.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The Account screen over the real engine, which asks the local service over TLS.
class AccountService : public UiTest {
 protected:
  // The service has to be up before a test body runs: a failed ASSERT in SetUp makes GoogleTest
  // skip the body, while TearDown still runs.
  void SetUp() override {
    UiTest::SetUp();
    Motions::setSlowdown(0);
    ASSERT_TRUE(world.service().started());
    world.installDaemon();
  }
  // The window goes first, since it was built on the world's engine, and the short run of the
  // event loop lets work already posted finish before the base class tears down. Resetting a
  // window that was not created does nothing.
  void TearDown() override {
    window.reset();
    runFor(20ms);
    UiTest::TearDown();
  }

  // Opens the screen and waits for the account refresh it asks for.
  Account* open() {
    // Counting starts before the window exists, so a notification sent while the screen is being
    // built is counted too.
    int notifications = 0;
    const auto id = world.engine().addListener([&] { ++notifications; });
    window = std::make_unique<ScreenWindow>(world.engine());
    if (!window->tap(u"Account"_s)) return nullptr;  // Home's button
    screen = window->shown<Account>();
    // One notification ends the wait, and after 20 s without one the screen is returned all the
    // same. A test that needs a particular state therefore waits for it itself, as the scripted
    // Pro plan test does with engine().pro().
    runUntil([&] { return notifications > 0; }, 20s);
    world.engine().removeListener(id);
    return screen;
  }

  // Joins the groups in order with no separator, so "518", "204" and so on compare directly with
  // the engine's plain 15 digits. While the digits are hidden the boxes hold other text and such a
  // comparison fails.
  QString shownNumber() const {
    QString shown;
    for (int i = 0; i < Ticket::groups; ++i) shown += screen->ticket()->box(i)->text();
    return shown;
  }

  // Looks at the file's presence, not its content.
  bool accountFileExists() const { return QFile::exists(world.stateDir() + u"/account.json"_s); }

  // Declared before the window so that it is destroyed after it, even without the reset in
  // TearDown.
  EngineWorld world;
  std::unique_ptr<ScreenWindow> window;
  // Not owned: open() sets it, and it is valid no longer than the window that shows the screen.
  Account* screen = nullptr;
};

TEST_F(AccountService, MakingANumberShowsItsDigitsAndTheFreePlan) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap(u"Make my number"_s));
  ASSERT_TRUE(runUntil([&] { return !screen->making(); }, 20s));
  // making() also turns false after a refusal, so the number is asserted before it is dereferenced
  // below.
  ASSERT_TRUE(world.engine().number().has_value());
  const QString number = *world.engine().number();
  // The service chooses the number, so its shape is checked here and the exact digits are then
  // compared between engine and screen.
  EXPECT_TRUE(QRegularExpression(u"^\\d{15}$"_s).match(number).hasMatch());
  EXPECT_TRUE(screen->ticket()->isVisible());
  EXPECT_EQ(shownNumber(), number);  // shown without asking
  EXPECT_TRUE(accountFileExists());
  EXPECT_EQ(screen->plan()->plan()->value()->text(), u"Free"_s);
  // No device is counted yet, out of the one a Free plan allows; the Pro tests below count up to
  // three.
  EXPECT_EQ(screen->plan()->devices()->value()->text(), u"0 of 1"_s);
  EXPECT_EQ(screen->plan()->button()->label(), u"Get Pro"_s);
}

TEST_F(AccountService, AMadeNumberOpensItsSheetOnceOverTheScreen) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap(u"Make my number"_s));
  // The sheet comes with the engine's answer rather than with the tap, so it is waited for.
  ASSERT_TRUE(runUntil([&] { return window->shown<NumberMade>() != nullptr; }, 20s));
  EXPECT_EQ(window->nav().depth(), 3);  // Home, Account, the sheet
  EXPECT_TRUE(world.engine().fresh());

  // The engine notifies again (the account's refresh): still one sheet.
  int notifications = 0;
  // The second notification has to come while fresh() is still true, since that is the state in
  // which another sheet could be opened.
  const auto id = world.engine().addListener([&] { ++notifications; });
  world.engine().refreshAccount();
  ASSERT_TRUE(runUntil([&] { return notifications > 0; }, 20s));
  world.engine().removeListener(id);
  // Gives a late second sheet time to appear; without this pause the depth could be read too early
  // and pass.
  runFor(100ms);
  EXPECT_EQ(window->nav().depth(), 3);

  window->key(Qt::Key_Escape);
  ASSERT_TRUE(runUntil([&] { return window->nav().depth() == 2; }, 5s));
  // The same object as before, not a new Account: the sheet lay on top and left the screen in
  // place.
  EXPECT_EQ(window->shown<Account>(), screen);
  EXPECT_TRUE(runUntil([&] { return !world.engine().fresh(); }, 5s));
  EXPECT_EQ(shownNumber(), *world.engine().number());  // the digits show under the sheet
  runFor(100ms);
  EXPECT_EQ(window->nav().depth(), 2);  // closing it opens no other
}

TEST_F(AccountService, ARefusedMakeShowsTheServicesReasonUnderTheCard) {
  ASSERT_NE(open(), nullptr);
  // Queued after open(), so that no request made while opening can take it. 429 is HTTP's "Too
  // Many Requests", and the body is an empty object, so the sentence expected below cannot come
  // from the body.
  world.service().next(ApiObject{{u"status"_s, 429}, {u"body"_s, u"{}"_s}});
  ASSERT_TRUE(window->tap(u"Make my number"_s));
  ASSERT_TRUE(runUntil([&] { return !screen->making(); }, 20s));
  EXPECT_FALSE(world.engine().number().has_value());
  EXPECT_TRUE(screen->emptyBlock()->error()->isVisible());
  EXPECT_EQ(screen->emptyBlock()->error()->text(),
            u"Too many new numbers from this network. Try again in an hour."_s);
  EXPECT_FALSE(accountFileExists());
}

TEST_F(AccountService, OpeningANumberShowsTheEnginesAnswer) {
  // The account exists at the service but is not handed to the engine, whose number must stay
  // empty through the two refused cases.
  const QString pro = world.makeAccount(/*pro=*/true);
  struct Case {
    QString typed;
    bool enter;  // else the button
    QString error;
  };
  // The accepted number has to come last: success closes the entry, and a later case would have no
  // field to type in. The 8-digit number goes in with Enter because the button needs 15 digits
  // before it takes a tap.
  const std::vector<Case> cases{
      // Enter opens whatever was typed; the engine says what is wrong.
      {u"51820473"_s, true, u"An account number has 15 digits."_s},
      {u"000000000000001"_s, false, u"No account has this number."_s},
      {pro, true, {}},
  };
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap(u"I already have a number"_s));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    TextField* field = screen->entry()->field()->field();
    // The field keeps its text after a refusal, so the digits of the previous case are removed
    // before new ones are typed.
    field->clear();
    QTest::mouseClick(screen->entry()->field(), Qt::LeftButton);
    QTest::keyClicks(field, c.typed);
    if (c.enter) {
      window->key(Qt::Key_Return);
    } else {
      ASSERT_TRUE(window->tap(u"Open the account"_s));
    }
    // opening() ends on success and on refusal alike; the checks after it tell the two apart.
    ASSERT_TRUE(runUntil([&] { return !screen->opening(); }, 20s));
    if (!c.error.isEmpty()) {
      EXPECT_EQ(screen->entry()->error()->text(), c.error);
      EXPECT_TRUE(screen->entry()->error()->isVisible());
      EXPECT_TRUE(screen->entry()->field()->error());
      EXPECT_FALSE(world.engine().number().has_value());
    }
  }
  // The Pro account is open, its plan read from the service.
  EXPECT_EQ(world.engine().number(), pro);
  EXPECT_FALSE(screen->entering());
  EXPECT_EQ(screen->plan()->plan()->value()->text(), u"Pro"_s);
  EXPECT_EQ(screen->plan()->until()->label()->text(), u"Renews on"_s);
  // The service sets the date, so the line is compared with what the engine read instead of a
  // fixed text.
  EXPECT_EQ(screen->plan()->until()->value()->text(), world.engine().paidUntil());
  EXPECT_EQ(screen->plan()->button()->label(), u"Stop the renewal"_s);
  EXPECT_TRUE(screen->plan()->note()->isVisible());
}

TEST_F(AccountService, TheRenewalStopsAndResumesAndARefusalShowsUnderThePlan) {
  world.holdNumber(world.makeAccount(/*pro=*/true));
  ASSERT_NE(open(), nullptr);
  PlanBlock* plan = screen->plan();
  ASSERT_EQ(plan->button()->label(), u"Stop the renewal"_s);
  ASSERT_TRUE(window->tap(u"Stop the renewal"_s));
  // The label follows the engine's state, so its change shows that the service's answer has been
  // taken in.
  ASSERT_TRUE(runUntil([&] { return plan->button()->label() == u"Keep Pro going"_s; }, 20s));
  EXPECT_EQ(plan->until()->label()->text(), u"Pro ends on"_s);
  EXPECT_FALSE(plan->note()->isVisible());
  EXPECT_EQ(world.engine().renews(), false);
  ASSERT_TRUE(window->tap(u"Keep Pro going"_s));
  ASSERT_TRUE(runUntil([&] { return plan->button()->label() == u"Stop the renewal"_s; }, 20s));
  EXPECT_FALSE(screen->planError().has_value());

  // Queued after both real changes have been answered, so it meets the next stop request. The
  // service itself still has the subscription; the refusal exists in this one answer.
  world.service().next(ApiObject{{u"body"_s, uR"({"subscribed":false})"_s}});
  ASSERT_TRUE(window->tap(u"Stop the renewal"_s));
  ASSERT_TRUE(runUntil([&] { return screen->planError().has_value(); }, 20s));
  EXPECT_EQ(plan->error()->text(), u"This account has no subscription to change."_s);
  EXPECT_TRUE(plan->error()->isVisible());
  EXPECT_EQ(plan->button()->label(), u"Stop the renewal"_s);  // the engine's last word holds
}

TEST_F(AccountService, AProAccountTheServiceKeepsNoSubscriptionForHasNoRenewalButton) {
  // The account is made as Free, so the Pro plan expected below can only come from the scripted
  // answer.
  world.holdNumber(world.makeAccount(/*pro=*/false));
  // The refresh the screen asks for: a Pro plan, and billing without a subscription.
  world.service().next(ApiObject{
      {u"body"_s, uR"({"found":true,"plan":"Pro","devices":2,"paidUntil":"2027-05-04"})"_s}});
  // Second in the queue because the refresh asks for the plan first and for billing after it; the
  // two bodies are not interchangeable.
  world.service().next(ApiObject{{u"body"_s, uR"({"subscribed":false})"_s}});
  ASSERT_NE(open(), nullptr);
  // The notification that ended open() may precede the plan's arrival, so the plan is awaited
  // before the lines are read.
  ASSERT_TRUE(runUntil([&] { return world.engine().pro(); }, 20s));
  PlanBlock* plan = screen->plan();
  EXPECT_EQ(plan->plan()->value()->text(), u"Pro"_s);
  // With no subscription known the label still reads "Renews on"; what disappears is the button
  // and its note.
  EXPECT_EQ(plan->until()->label()->text(), u"Renews on"_s);
  EXPECT_EQ(plan->until()->value()->text(), u"2027-05-04"_s);
  // The 2 comes from the scripted body, which names no limit; the 3 goes with the Pro plan.
  EXPECT_EQ(plan->devices()->value()->text(), u"2 of 3"_s);
  EXPECT_FALSE(plan->button()->isVisible());
  EXPECT_FALSE(plan->note()->isVisible());
}

TEST_F(AccountService, TakingTheNumberOffDeletesItsFileAndShowsTheEmptyFace) {
  world.holdNumber(world.makeAccount(/*pro=*/false));
  // Without this the later check that the file is gone would also pass if it had never been
  // written.
  ASSERT_TRUE(accountFileExists());
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap(u"Take the number off this PC"_s));
  // The first tap opens the question, and this one starts the removal; confirming() stays true
  // until that is done.
  ASSERT_TRUE(window->tap(u"Yes, take it off"_s));
  ASSERT_TRUE(runUntil([&] { return !screen->confirming(); }, 20s));
  EXPECT_FALSE(world.engine().number().has_value());
  EXPECT_FALSE(accountFileExists());
  EXPECT_TRUE(screen->emptyBlock()->isVisible());
  EXPECT_FALSE(screen->ticket()->isVisible());
}

// Taking the number off disconnects first, which takes a while: a second tap meanwhile must not
// take it off twice.
TEST_F(AccountService, YesTakeItOffTakesOneTapWhileItWorks) {
  world.holdNumber(world.makeAccount(/*pro=*/false));
  world.exitWhenChecking();
  world.engine().connect();
  // The connection must be up first, or taking the number off would have nothing to disconnect.
  ASSERT_TRUE(runUntil([&] { return world.engine().phase() == Phase::on; }, 20s));
  // Slows the daemon's disconnect so that the second click falls inside the removal.
  world.daemonDelays(u"disconnect"_s, 1);
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(window->tap(u"Take the number off this PC"_s));
  // Kept as a pointer and clicked directly, so the second click reaches the same link even though
  // it no longer accepts taps.
  LinkText* yes = screen->confirmation()->yes();
  QTest::mouseClick(yes, Qt::LeftButton);
  // Were the disconnect already over, the second click would prove nothing, so the test stops here
  // in that case.
  ASSERT_EQ(world.engine().phase(), Phase::disconnecting);
  EXPECT_TRUE(screen->forgetting());
  EXPECT_FALSE(yes->tappable());
  QTest::mouseClick(yes, Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return !screen->confirming(); }, 20s));
  // Leaves time for a wrongly started second disconnect to reach the daemon before the calls are
  // counted.
  runFor(300ms);
  EXPECT_EQ(world.daemonCalls().count(u"disconnect"_s), 1);
  EXPECT_FALSE(world.engine().number().has_value());
  EXPECT_FALSE(accountFileExists());
  EXPECT_TRUE(screen->emptyBlock()->isVisible());
}

TEST_F(AccountService, AnUnreadableAccountFileIsNamedAndANewNumberMadeOnlyWhenAsked) {
  // Cut off inside the string: 14 digits, then neither a closing quote nor a brace, so it does not
  // parse as JSON.
  const QByteArray broken = R"({"number":"51820473619504)";
  const QString aside = world.stateDir() + u"/account-unreadable.json"_s;
  // Removes a leftover copy, so that the content compared at the end stems from this run.
  QFile::remove(aside);
  ASSERT_TRUE(writeFile(world.stateDir() + u"/account.json"_s, broken));
  // The file was written after the world was set up, so the engine is made to load again, and the
  // wait lasts until it has.
  QCoro::waitFor(world.engine().load());
  ASSERT_NE(open(), nullptr);
  Text* note = screen->emptyBlock()->error();
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains(u"could not be read"_s));
  EXPECT_TRUE(note->text().contains(u"account-unreadable.json"_s));

  ASSERT_TRUE(window->tap(u"Make my number"_s));
  ASSERT_TRUE(runUntil([&] { return !screen->making(); }, 20s));
  ASSERT_TRUE(world.engine().number().has_value());
  EXPECT_TRUE(screen->ticket()->isVisible());
  EXPECT_FALSE(world.engine().unreadableAccount().has_value());
  // The broken bytes survive unchanged under the second name, while account.json exists again for
  // the new number.
  EXPECT_EQ(readFile(aside), broken);
  EXPECT_TRUE(accountFileExists());
}

}  // namespace
}  // namespace kivo::test
