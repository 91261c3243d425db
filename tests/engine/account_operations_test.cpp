/*
 * Drives a `RealEngine` against a local service and a daemon from `EngineWorld`, and checks the
 * number, the plan, the phase, the messages and the files in the state folder. Answers queued with
 * `service().next` are used up in order, one for each request; with none queued the service
 * answers from the accounts made by `makeAccount`. A test must therefore queue answers in the
 * order in which the engine asks. `QCoro::waitFor` runs an operation to its end, while a task kept
 * in a variable overlaps with others and goes on inside `runUntil`.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonValue>
#include <functional>

#include "data/locations.h"
#include "support/engine/engine_world.h"
#include "support/event_loop.h"
#include "support/test_files.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class AccountOperations : public ::testing::Test {
 protected:
  // Must stay before `engine`, which refers to an object that the world owns.
  test::EngineWorld world;
  RealEngine& engine = world.engine();
  QString accountFile() const { return world.stateDir() + u"/account.json"_s; }
  QString settingsFile() const { return world.stateDir() + u"/settings.json"_s; }
  QString daemon() const { return world.daemonDir() + u"/kivod"_s; }

  // The service's last request is one the test made itself, so that the next one is seen.
  void markRequests() { ASSERT_TRUE(test::call(u"GET"_s, u"/api/me"_s)); }
  // Waits until the service's last request went to `path`. An earlier request to the same path
  // would satisfy it at once, hence `markRequests` before it. An `ASSERT` in a helper leaves just
  // the helper, so the calling test goes on after a timeout.
  void awaitRequest(const QString& path) {
    ASSERT_TRUE(test::runUntil([&] {
      const std::optional<ApiObject> last = world.service().lastRequest();
      return last && last->value(u"path") == QJsonValue(path);
    }));
  }
};

// A crash while it was written, a hand edit, a sync tool: the file may still be the only copy
// of a paid account's number.
TEST_F(AccountOperations, AnUnreadableAccountFileIsSetAsideAndNoNumberIsMadeOnTheWay) {
  // The text stops after 14 digits, without the closing quote and brace, as a write that was cut
  // short would leave it.
  const QByteArray broken = R"({"number":"51820473619504)";
  ASSERT_TRUE(test::writeFile(accountFile(), broken));
  const QString aside = world.stateDir() + u"/account-unreadable.json"_s;
  const QString notice = unreadableAccountMessage(u"account-unreadable.json"_s);
  world.installDaemon();
  QCoro::waitFor(engine.load());
  EXPECT_FALSE(engine.number().has_value());
  EXPECT_EQ(engine.unreadableAccount(), u"account-unreadable.json"_s);
  EXPECT_EQ(engine.message(), notice);
  // The file is moved aside byte for byte, so the digits in it can still be read by a person.
  EXPECT_EQ(test::readFile(aside), broken);
  EXPECT_FALSE(QFile::exists(accountFile()));

  // Neither a connect nor a checkout makes a number in its place; each says why.
  QCoro::waitFor(engine.connect());
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_EQ(engine.message(), notice);
  EXPECT_FALSE(world.daemonCalls().contains(u"connect"_s));
  EXPECT_EQ(QCoro::waitFor(engine.checkout(u"monthly"_s)).error, notice);
  EXPECT_FALSE(engine.number().has_value());
  EXPECT_FALSE(QFile::exists(accountFile()));
  // The last request is still `/api/me`. A number would have been asked for at `/api/v1/account`,
  // so neither the connect nor the checkout tried to make one.
  EXPECT_EQ(world.service().lastRequest()->value(u"path").toString(), u"/api/me"_s);

  // A later start (at the next sign-in) still says so.
  RealEngine later(daemon(), world.stateDir());
  QCoro::waitFor(later.load());
  EXPECT_EQ(later.unreadableAccount(), u"account-unreadable.json"_s);
  EXPECT_EQ(later.message(), notice);
  // Opening the number ends it.
  const QString known = world.makeAccount(false);
  EXPECT_EQ(QCoro::waitFor(later.useNumber(known)), std::nullopt);
  EXPECT_EQ(later.unreadableAccount(), std::nullopt);
  EXPECT_EQ(later.message(), std::nullopt);

  // So does the person's choice of a new number; the file set aside stays as it was.
  engine.allowNewNumber();
  EXPECT_EQ(engine.unreadableAccount(), std::nullopt);
  EXPECT_EQ(engine.message(), std::nullopt);
  EXPECT_EQ(QCoro::waitFor(engine.makeNumber()), std::nullopt);
  ASSERT_TRUE(engine.number().has_value());
  EXPECT_EQ(test::readFile(accountFile()), R"({"number":")" + engine.number()->toUtf8() + R"("})");
  EXPECT_EQ(test::readFile(aside), broken);
}

TEST_F(AccountOperations, ANumberMadeTooLateLeavesTheNumberHeldMeanwhile) {
  const QString known = world.makeAccount(false);
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
  };
  // Two ways to get a number while the first `makeNumber` still waits for its answer.
  const std::vector<Case> cases{
      {"opened", [&] { EXPECT_EQ(QCoro::waitFor(engine.useNumber(known)), std::nullopt); }},
      {"made again", [&] { EXPECT_EQ(QCoro::waitFor(engine.makeNumber()), std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second case must not start with the number that the first one left.
    QCoro::waitFor(engine.forgetNumber());
    markRequests();
    // The late answer has 15 digits and is valid in itself, so its lateness is the one reason to
    // drop it.
    world.service().next(
        ApiObject{{u"body"_s, uR"({"number":"999999999999999"})"_s}, {u"delayMs"_s, 800}});
    QCoro::Task<Engine::ErrorText> late = engine.makeNumber();
    // The late request must have reached the service before `meanwhile` runs; otherwise the
    // request made there would take the delayed answer.
    awaitRequest(u"/api/v1/account"_s);
    c.meanwhile();
    ASSERT_TRUE(engine.number().has_value());
    const QString held = *engine.number();
    ASSERT_TRUE(test::runUntil([&] { return late.isReady(); }));
    // The number held meanwhile wins both in memory and in the file.
    EXPECT_EQ(engine.number(), held);
    EXPECT_EQ(test::readFile(accountFile()), R"({"number":")" + held.toUtf8() + R"("})");
  }
}

TEST_F(AccountOperations, OnlyTheNewestRefreshCounts) {
  world.holdNumber(world.makeAccount(false));
  markRequests();
  // The older refresh's "Free" arrives after the newer one's "Pro".
  world.service().next(ApiObject{{u"body"_s, uR"({"found":true,"plan":"Free","devices":1})"_s},
                                 {u"delayMs"_s, 800}});
  world.service().next(ApiObject{
      {u"body"_s, uR"({"found":true,"plan":"Pro","paidUntil":"2030-01-01","devices":2})"_s}});
  // Goes to the newer refresh, which asks about the renewal after its "Pro" answer. The older one
  // takes the first answer and the newer one the second.
  world.service().next(ApiObject{{u"body"_s, uR"({"subscribed":true,"renews":false})"_s}});
  QCoro::Task<> older = engine.refreshAccount();
  // Without this wait the two requests could reach the service in the other order and swap their
  // answers.
  awaitRequest(u"/api/account"_s);
  QCoro::Task<> newer = engine.refreshAccount();
  ASSERT_TRUE(test::runUntil([&] { return older.isReady() && newer.isReady(); }));
  EXPECT_TRUE(engine.pro());
  EXPECT_EQ(engine.paidUntil(), u"2030-01-01"_s);
  // False means a subscription that will end; an empty value would mean that there is none.
  EXPECT_EQ(engine.renews(), false);
  EXPECT_EQ(engine.devices(), 2);
}

TEST_F(AccountOperations, MakeNumberKeepsTheNewNumberAsFresh) {
  ASSERT_TRUE(world.service().started());
  EXPECT_EQ(QCoro::waitFor(engine.makeNumber()), std::nullopt);
  ASSERT_TRUE(engine.number().has_value());
  EXPECT_EQ(engine.number()->size(), 15);
  // Fresh marks a number made here, unlike one that was typed in, for which `useNumber` leaves it
  // false.
  EXPECT_TRUE(engine.fresh());
  EXPECT_FALSE(engine.pro());
  EXPECT_EQ(engine.devices(), 0);
  EXPECT_EQ(test::readFile(accountFile()), R"({"number":")" + engine.number()->toUtf8() + R"("})");
}

TEST_F(AccountOperations, MakeNumberRefusedOrUnansweredChangesNothing) {
  world.service().next(ApiObject{{u"status"_s, 429}, {u"body"_s, uR"({"error":"wait"})"_s}});
  EXPECT_EQ(QCoro::waitFor(engine.makeNumber()),
            u"Too many new numbers from this network. Try again in an hour."_s);
  // An answer that is not JSON counts as no answer, so the message is the one for an unreachable
  // service.
  world.service().next(ApiObject{{u"mode"_s, u"html"_s}});
  EXPECT_EQ(QCoro::waitFor(engine.makeNumber()),
            u"Could not reach 127.0.0.1:%1."_s.arg(world.service().port()));
  EXPECT_FALSE(engine.number().has_value());
  EXPECT_FALSE(QFile::exists(accountFile()));
}

TEST_F(AccountOperations, UseNumberTakesTheDigitsHoweverTheyWereTyped) {
  const QString number = world.makeAccount(/*pro=*/false);
  // Space, tab and line break between the groups, as a pasted number may have them. The 15 digits
  // are split into 3, 3, 3 and 6.
  const QString grouped = number.mid(0, 3) + u" "_s + number.mid(3, 3) + u"\t"_s +
                          number.mid(6, 3) + u"\r\n"_s + number.mid(9);
  EXPECT_EQ(QCoro::waitFor(engine.useNumber(grouped)), std::nullopt);
  EXPECT_EQ(engine.number(), number);
  EXPECT_FALSE(engine.fresh());
  EXPECT_EQ(test::readFile(accountFile()), R"({"number":")" + number.toUtf8() + R"("})");
  EXPECT_EQ(world.service().lastRequest()->value(u"path").toString(), u"/api/account"_s);
}

TEST_F(AccountOperations, UseNumberRefusals) {
  const QString known = world.makeAccount(false);
  // An empty `nextAnswer` leaves the reply to the service itself, or shows that the text is
  // refused by its form.
  struct Case {
    const char* what;
    QString typed;
    std::optional<ApiObject> nextAnswer;
    QString message;
  };
  // The rows with a queued answer use a number that exists, so the refusal comes from the answer
  // and not from the number.
  const std::vector<Case> cases{
      {"fourteen digits", u"12345678901234"_s, {}, u"An account number has 15 digits."_s},
      {"a letter", u"12345678901234a"_s, {}, u"An account number has 15 digits."_s},
      {"too many tries", known, ApiObject{{u"status"_s, 429}},
       u"Too many tries. Wait ten minutes and try again."_s},
      {"unknown number", u"000000000000000"_s, {}, u"No account has this number."_s},
      {"no answer", known, ApiObject{{u"mode"_s, u"array"_s}},
       u"Could not reach 127.0.0.1:%1."_s.arg(world.service().port())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.nextAnswer) world.service().next(*c.nextAnswer);
    EXPECT_EQ(QCoro::waitFor(engine.useNumber(c.typed)), c.message);
    EXPECT_FALSE(engine.number().has_value());
  }
  EXPECT_FALSE(QFile::exists(accountFile()));
}

TEST_F(AccountOperations, ForgetNumberDeletesItAndReturnsToTheFreePlace) {
  world.holdNumber(world.makeAccount(true));
  // Berlin is a Pro place. It survives the refresh because the account is Pro, so the return to
  // the free place below is the work of `forgetNumber`.
  engine.select(test::berlin());
  QCoro::waitFor(engine.refreshAccount());
  ASSERT_TRUE(engine.pro());

  QCoro::waitFor(engine.forgetNumber());
  EXPECT_FALSE(engine.number().has_value());
  EXPECT_FALSE(engine.pro());
  EXPECT_FALSE(engine.paidUntil().has_value());
  EXPECT_EQ(engine.devices(), 0);
  EXPECT_EQ(engine.place().id(), freePlace().id());
  EXPECT_FALSE(QFile::exists(accountFile()));
  // The settings file must follow as well, or the next start would choose the Pro place again
  // without an account.
  EXPECT_EQ(test::readFile(settingsFile()),
            R"({"startup":false,"auto":false,"place":"US-New York"})");
}

TEST_F(AccountOperations, RefreshOfAFreeAccountMovesAProChoiceBackToTheFreePlace) {
  world.holdNumber(world.makeAccount(false));
  engine.select(test::berlin());
  int notifications = 0;
  // Added after `select`, so that its notification is not counted.
  engine.addListener([&] { ++notifications; });
  QCoro::waitFor(engine.refreshAccount());
  EXPECT_FALSE(engine.pro());
  EXPECT_EQ(engine.place().id(), freePlace().id());
  EXPECT_EQ(test::readFile(settingsFile()),
            R"({"startup":false,"auto":false,"place":"US-New York"})");
  // The plan and the place are settled before listeners hear of it: one notification, with no step
  // between in which a free account has a Pro place.
  EXPECT_EQ(notifications, 1);
}

TEST_F(AccountOperations, RefreshReadsThePlanTheDayAndTheRenewal) {
  world.holdNumber(world.makeAccount(true));
  engine.select(test::berlin());
  QCoro::waitFor(engine.refreshAccount());
  EXPECT_TRUE(engine.pro());
  ASSERT_TRUE(engine.paidUntil().has_value());
  EXPECT_EQ(engine.paidUntil()->size(), 10);  // the day as the service wrote it
  EXPECT_EQ(engine.renews(), true);
  EXPECT_EQ(engine.place().id(), test::berlin().id());

  // Devices are cut to an integer; a failed refresh clears nothing.
  world.service().next(ApiObject{
      {u"body"_s, uR"({"found":true,"plan":"Pro","paidUntil":"2027-01-01","devices":2.9})"_s}});
  // `renews` is true here but `subscribed` is false, and the latter decides.
  world.service().next(ApiObject{{u"body"_s, uR"({"subscribed":false,"renews":true})"_s}});
  QCoro::waitFor(engine.refreshAccount());
  EXPECT_EQ(engine.devices(), 2);
  EXPECT_EQ(engine.paidUntil(), u"2027-01-01"_s);
  EXPECT_EQ(engine.renews(), std::nullopt);  // no subscription: nothing to renew

  world.service().next(ApiObject{{u"mode"_s, u"html"_s}});
  QCoro::waitFor(engine.refreshAccount());
  // `found: false` is treated like a failed refresh: the number, the plan and the paid day stay as
  // they were, since one answer must not take a paid account from this PC.
  world.service().next(ApiObject{{u"body"_s, uR"({"found":false})"_s}});
  QCoro::waitFor(engine.refreshAccount());
  EXPECT_TRUE(engine.pro());
  EXPECT_EQ(engine.devices(), 2);
  EXPECT_EQ(engine.paidUntil(), u"2027-01-01"_s);
  ASSERT_TRUE(engine.number().has_value());
}

TEST_F(AccountOperations, CheckoutWithoutANumberMakesOneFirst) {
  const CheckoutResult page = QCoro::waitFor(engine.checkout(u"yearly"_s));
  EXPECT_FALSE(page.failed()) << page.error.toStdString();
  EXPECT_TRUE(page.url.startsWith(u"https://127.0.0.1:"_s));
  EXPECT_TRUE(engine.number().has_value());
  EXPECT_TRUE(engine.fresh());
  // The body holds the number that the engine now has, so the number was made before the checkout
  // was asked for.
  EXPECT_EQ(world.lastRequestBody(),
            R"({"number":")" + engine.number()->toUtf8() + R"(","cycle":"yearly"})");
}

TEST_F(AccountOperations, CheckoutRefusals) {
  world.holdNumber(world.makeAccount(false));
  struct Case {
    const char* what;
    ApiObject answer;
    QString message;
  };
  // The known errors have messages of their own. An unknown error and a 200 without a page both
  // give the general message, so a missing address is not taken for success.
  const std::vector<Case> cases{
      {"already pro",
       {{u"status"_s, 409}, {u"body"_s, uR"({"error":"already_pro"})"_s}},
       u"This account already has Pro."_s},
      {"closed",
       {{u"status"_s, 503}, {u"body"_s, uR"({"error":"closed"})"_s}},
       u"Payment is not open right now. Try again later."_s},
      {"wait",
       {{u"status"_s, 429}, {u"body"_s, uR"({"error":"wait"})"_s}},
       u"Too many tries from this network. Wait a little and try again."_s},
      {"other",
       {{u"status"_s, 500}, {u"body"_s, uR"({"error":"boom"})"_s}},
       u"The payment page could not be opened."_s},
      {"no error at all",
       {{u"status"_s, 200}, {u"body"_s, u"{}"_s}},
       u"The payment page could not be opened."_s},
      {"no answer",
       {{u"mode"_s, u"html"_s}},
       u"Could not reach 127.0.0.1:%1."_s.arg(world.service().port())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.service().next(c.answer);
    const CheckoutResult page = QCoro::waitFor(engine.checkout(u"monthly"_s));
    EXPECT_TRUE(page.failed());
    EXPECT_EQ(page.error, c.message);
  }
}

TEST_F(AccountOperations, RenewalStopsAndResumesOnlyWithASubscription) {
  // Without a number there is no account to ask about, which has its own message.
  EXPECT_EQ(QCoro::waitFor(engine.setRenewal(false)), u"There is no account on this PC."_s);

  world.holdNumber(world.makeAccount(false));
  EXPECT_EQ(QCoro::waitFor(engine.setRenewal(false)),
            u"This account has no subscription to change."_s);

  world.holdNumber(world.makeAccount(true));
  EXPECT_EQ(QCoro::waitFor(engine.setRenewal(false)), std::nullopt);
  // The new value is there as soon as the call ends, without a refresh.
  EXPECT_EQ(engine.renews(), false);
  EXPECT_EQ(QCoro::waitFor(engine.setRenewal(true)), std::nullopt);
  EXPECT_EQ(engine.renews(), true);
  EXPECT_EQ(world.lastRequestBody(),
            R"({"number":")" + engine.number()->toUtf8() + R"(","action":"resume"})");
}

TEST_F(AccountOperations, UseNumberWhileConnectedMovesTheTunnelToTheNewAccount) {
  world.installDaemon();
  world.holdNumber(world.makeAccount(false));
  world.exitWhenChecking();
  // The task is not kept; the test waits for the phase and not for the end of `connect`.
  engine.connect();
  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::on; }, 20s));

  const QString other = world.makeAccount(false);
  std::vector<Phase> phases;
  // Added when the tunnel is already on, so the first phase recorded belongs to the change of
  // account.
  engine.addListener([&] { phases.push_back(engine.phase()); });
  EXPECT_EQ(QCoro::waitFor(engine.useNumber(other)), std::nullopt);
  EXPECT_EQ(engine.number(), other);
  // The reconnect can outlast `useNumber`, so the phase is waited for.
  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::on; }, 20s));
  ASSERT_GE(phases.size(), 3u);
  EXPECT_EQ(phases[0], Phase::disconnecting);
  EXPECT_EQ(phases[1], Phase::off);
  // Listeners may also be called for other changes, so `connecting` is looked for anywhere after
  // the first two entries.
  EXPECT_NE(std::find(phases.begin(), phases.end(), Phase::connecting), phases.end());
  // One connect for the old account and one for the new: the tunnel is really made again, not just
  // relabelled.
  EXPECT_EQ(world.daemonCalls().count(u"connect"_s), 2);
}

TEST_F(AccountOperations, MakeNumberTakesOnlyFifteenDigitsFromTheService) {
  const QString unreachable = u"Could not reach 127.0.0.1:%1."_s.arg(world.service().port());
  // Too short, too long, a letter, a space in front, a line break at the end, digits of another
  // script, a JSON number in place of a string, and an empty string. In the raw string `\n` is a
  // JSON escape, so the parsed value ends in a real line break. A check that takes any Unicode
  // digit would let the Arabic digits through.
  for (const QString& body :
       {uR"({"number":"12345"})"_s, uR"({"number":"1234567890123456"})"_s,
        uR"({"number":"12345678901234a"})"_s, uR"({"number":" 123456789012345"})"_s,
        uR"({"number":"123456789012345\n"})"_s, uR"({"number":"١٢٣٤٥٦٧٨٩٠١٢٣٤٥"})"_s,
        uR"({"number":123456789012345})"_s, uR"({"number":""})"_s}) {
    SCOPED_TRACE(body.toStdString());
    world.service().next(ApiObject{{u"body"_s, body}});
    // An answer in the wrong form is reported like an unreachable service, and nothing of it is
    // kept.
    EXPECT_EQ(QCoro::waitFor(engine.makeNumber()), unreachable);
    EXPECT_FALSE(engine.number().has_value());
    EXPECT_FALSE(engine.fresh());
    EXPECT_FALSE(QFile::exists(accountFile()));
  }
}

TEST_F(AccountOperations, ARefreshAnsweredAfterTheNumberChangedIsDropped) {
  // Seven devices mark this answer: the other account never has that count here, so a 7 at the end
  // would show that the late answer was used.
  const QString proAnswer =
      uR"({"found":true,"plan":"Pro","paidUntil":"2030-01-01","devices":7})"_s;
  const QString other = world.makeAccount(false);
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases{
      {"forgotten", [&] { QCoro::waitFor(engine.forgetNumber()); }},
      {"switched", [&] { EXPECT_EQ(QCoro::waitFor(engine.useNumber(other)), std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.holdNumber(world.makeAccount(false));
    // The old number's answer comes late, after the change.
    world.service().next(ApiObject{{u"body"_s, proAnswer}, {u"delayMs"_s, 800}});
    QCoro::Task<> late = engine.refreshAccount();
    // The path alone is not enough, since the second case starts with an earlier `/api/account`
    // request already recorded. The number in the decoded body shows that the request is the one
    // for the current account.
    ASSERT_TRUE(test::runUntil([&] {
      const std::optional<ApiObject> last = world.service().lastRequest();
      return last && last->value(u"path") == QJsonValue(u"/api/account"_s) &&
             QByteArray::fromBase64(last->value(u"body64").toString().toLatin1())
                 .contains(engine.number().value_or(QString()).toUtf8());
    }));
    c.change();
    ASSERT_TRUE(test::runUntil([&] { return late.isReady(); }));
    EXPECT_FALSE(engine.pro());
    EXPECT_EQ(engine.paidUntil(), std::nullopt);
    // After a switch the count is whatever the service says for the other number, so the test
    // excludes just the late answer's 7.
    EXPECT_NE(engine.devices(), 7);
  }
}

TEST_F(AccountOperations, DevicesAreCutToAnIntegerWithinBounds) {
  world.holdNumber(world.makeAccount(false));
  struct Case {
    // JSON text that is pasted into the answer as it stands, so a row can also be a string or
    // null.
    QString devices;
    int expected;
  };
  // Fractions are cut towards zero, negative values become 0, and a value that is not a number
  // counts as 0. The upper bound is 1000000000, which is itself allowed and fits an `int`; 1e12
  // would not fit and is brought down to the bound.
  const std::vector<Case> cases{
      {u"2.9"_s, 2},           {u"0"_s, 0},     {u"-5"_s, 0},   {u"-0.5"_s, 0},
      {u"1e12"_s, 1000000000}, {u"\"3\""_s, 0}, {u"null"_s, 0}, {u"1000000000"_s, 1000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devices.toStdString());
    world.service().next(ApiObject{
        {u"body"_s, uR"({"found":true,"plan":"Free","devices":)"_s + c.devices + u"}"_s}});
    QCoro::waitFor(engine.refreshAccount());
    EXPECT_EQ(engine.devices(), c.expected);
  }
}

}  // namespace
}  // namespace kivo
