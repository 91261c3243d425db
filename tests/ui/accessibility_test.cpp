/*
 * Reads the client's window through Qt's accessibility interfaces and checks the roles, names,
 * descriptions, states and actions a screen reader would get. Window tests open a window over one
 * of the fixture's two engines, change the engine or act on an element, then look the elements up
 * again from the window down. The lookups walk the tree afresh at each call, so a result shows the
 * screen as it is at that moment. Sheets, page changes and delayed answers are waited for with
 * runUntil before the next read. The last test checks the spelling of digits alone, with no
 * window.
 */
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "data/locations.h"
#include "kit/accessible_factory.h"
#include "kit/text.h"
#include "screen_fixture.h"
#include "screens/home/status_pill.h"
#include "support/account_engine.h"
#include "support/script_engine.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;
using Role = QAccessible::Role;

// What a screen reader gets of one element.
struct Heard {
  Role role;
  QString name;
  QString description;
  // A copy taken when the element was heard; a later change on screen does not reach it.
  QAccessible::State state;
  // Empty both for an element without an action interface and for one that offers no action, so
  // tests cannot tell these two apart here.
  QStringList actions;
};

// The element must not be null: it is dereferenced at once, also where a test passes the result of
// find straight in. A test that wants a readable failure asserts on the pointer first.
Heard hear(QAccessibleInterface* element) {
  QAccessibleActionInterface* acting = element->actionInterface();
  return {element->role(), element->text(QAccessible::Name),
          element->text(QAccessible::Description), element->state(),
          acting ? acting->actionNames() : QStringList()};
}

// Everything under `root` that shows, in tree order, read through Qt's accessibility API alone.
void walk(QAccessibleInterface* root, std::vector<QAccessibleInterface*>& out) {
  // Depth first, with a parent put before its children, which gives the order that the list
  // comparisons in the tests rely on. The root itself is neither added nor tested for being
  // visible.
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    // Skipping an invisible element skips its whole subtree too, because the recursion below is
    // not reached.
    if (!child || child->state().invisible) continue;
    out.push_back(child);
    walk(child, out);
  }
}

// The interfaces belong to Qt and go with their objects, so the list is for use at once and not to
// be kept across a change of screen.
std::vector<QAccessibleInterface*> shownUnder(QWidget* top) {
  std::vector<QAccessibleInterface*> all;
  walk(QAccessible::queryAccessibleInterface(top), all);
  return all;
}

// The first match in tree order wins, and the name must match in full. Null means that nothing
// shown has that role and name, which the tests also use to see that a sheet has closed.
QAccessibleInterface* find(QWidget* top, Role role, const QString& name) {
  for (QAccessibleInterface* element : shownUnder(top)) {
    if (element->role() == role && element->text(QAccessible::Name) == name) return element;
  }
  return nullptr;
}

// Keeps tree order and repeats, so a test can compare a whole list or count equal entries, as the
// hidden digit groups are counted.
QStringList namesOf(QWidget* top, Role role) {
  QStringList names;
  for (QAccessibleInterface* element : shownUnder(top)) {
    if (element->role() == role) names << element->text(QAccessible::Name);
  }
  return names;
}

// Looked up by role alone, so that a wrong name shows up as a failed comparison and not as a
// missing element.
QAccessibleInterface* status(QWidget* top) {
  for (QAccessibleInterface* element : shownUnder(top)) {
    if (element->role() == QAccessible::StatusBar) return element;
  }
  return nullptr;
}

const QString press = QAccessibleActionInterface::pressAction();
const QString toggle = QAccessibleActionInterface::toggleAction();
const QString focus = QAccessibleActionInterface::setFocusAction();

// The client's window over a scripted engine, read as a screen reader reads it.
class AccessibilityTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Motions::setSlowdown(0);
  }

  // The new window is built before the assignment destroys the one before it. Every interface or
  // widget pointer taken from the earlier window is dead after this call.
  QWidget* open(Engine& engine) {
    window = std::make_unique<ScreenWindow>(engine);
    return &window->app();
  }
  // Both engines last for the whole test, so a table of cases can hold references to them, and
  // what a test sets on one stays set when another window is opened.
  ScriptEngine script;
  AccountEngine account;
};

// The first place in list order that is not free. The list must not be empty: with no Pro place in
// it the first place is returned, whatever its plan.
const Place& proPlace() {
  for (const Place& place : places()) {
    if (!place.free) return place;
  }
  return places().front();
}

// One window serves the whole table, so each case starts from the state the case before it left
// and sets place, checks and phase anew.
TEST_F(AccessibilityTest, HomeReadsItsStateAndEachControlAsShown) {
  struct Case {
    const char* what;
    Phase phase;
    // Chooses setRestoring over setPhase. The same phase then reads differently: connecting gives
    // "Connecting" with "Cancel", but when restoring "Reconnecting" with "Disconnect".
    bool restoring;
    bool pro;  // the place chosen is a Pro one, on a free account
    // How many checks have passed, counted from the first: 1 while checking expects the ticks
    // true, false, false.
    int checks;
    const char* status;
    const char* button;
    // When false the button must read as disabled and offer no action at all, not even taking the
    // focus.
    bool pressable;
    std::vector<bool> ticks;  // the checks that read, ticked or not
  };
  const Case cases[] = {
      {"off", Phase::off, false, false, 0, "Not protected", "Connect", true, {}},
      {"off, locked", Phase::off, false, true, 0, "Not protected", "Unlock with Pro", true, {}},
      {"connecting", Phase::connecting, false, false, 0, "Connecting", "Cancel", true, {}},
      {"checking",
       Phase::checking,
       false,
       false,
       1,
       "Checking the tunnel",
       "Cancel",
       true,
       {true, false, false}},
      {"on", Phase::on, false, false, 3, "Protected", "Disconnect", true, {true, true, true}},
      {"reconnecting", Phase::connecting, true, false, 0, "Reconnecting", "Disconnect", true, {}},
      {"disconnecting",
       Phase::disconnecting,
       false,
       false,
       0,
       "Disconnecting",
       "Disconnecting",
       false,
       {}},
  };
  QWidget* top = open(script);
  // Set once for all the cases: the address is expected in every phase, the place only while the
  // tunnel does not hide it.
  script.setSeen({QStringLiteral("198.51.100.7"), QStringLiteral("Lyon, France")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Place& place = c.pro ? proPlace() : places().front();
    script.setPlace(place);
    script.setChecks(c.checks);
    if (c.restoring) {
      script.setRestoring(c.phase);
    } else {
      script.setPhase(c.phase);
    }

    QAccessibleInterface* pill = status(top);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(QAccessible::Name), c.status);

    QAccessibleInterface* button = find(top, QAccessible::Button, c.button);
    ASSERT_NE(button, nullptr);
    const Heard big = hear(button);
    EXPECT_EQ(big.state.disabled, !c.pressable);
    EXPECT_EQ(big.actions, c.pressable ? QStringList({press, focus}) : QStringList());

    // The address, where it appears and the place: as a sighted person reads them.
    const QStringList texts = namesOf(top, QAccessible::StaticText);
    EXPECT_TRUE(texts.contains("YOUR LOCATION APPEARS AS"));
    EXPECT_TRUE(texts.contains("198.51.100.7"));
    // Hidden while the tunnel is up, and while nothing leaves until it is back.
    const bool up = c.phase == Phase::checking || c.phase == Phase::on || c.restoring;
    // While checking, the chosen place is already expected, though only one check of three has
    // passed. While disconnecting it is "Lyon, France" again.
    EXPECT_TRUE(texts.contains(up ? place.city + ", " + place.country : "Lyon, France"));
    // The real address is struck through while it is hidden, as its text attributes say.
    QAccessibleInterface* address = find(top, QAccessible::StaticText, "198.51.100.7");
    ASSERT_NE(address, nullptr);
    ASSERT_NE(address->textInterface(), nullptr);
    int start = -1, end = -1;
    // An empty attribute string is expected when nothing is struck through, so the line must go
    // away again once the tunnel is down.
    EXPECT_EQ(address->textInterface()->attributes(0, &start, &end),
              up ? "text-line-through-type:single;" : "");
    EXPECT_EQ(end - start, 12);
    QAccessibleInterface* card = find(top, QAccessible::Button, "Choose a location");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->text(QAccessible::Description),
              place.city + ", " + place.country + (c.pro ? " \u00B7 Pro, lock" : " \u00B7 Free"));

    std::vector<bool> ticks;
    for (QAccessibleInterface* element : shownUnder(top)) {
      // Only read-only boxes count as checks; a box that a person can switch would be left out.
      if (element->role() != QAccessible::CheckBox || !element->state().readOnly) continue;
      ticks.push_back(element->state().checked);
    }
    // Compares the number of checks and their order as well as their ticks; in phases without
    // checks the list must be empty.
    EXPECT_EQ(ticks, c.ticks);
  }
  script.setMessage(
      QStringLiteral("The tunnel started but your address did not change, so it "
                     "was stopped."));
  EXPECT_TRUE(namesOf(top, QAccessible::StaticText)
                  .contains("The tunnel started but your address did not change, so it was "
                            "stopped."));
  // The top bar: every icon button by its tip, and the place's checks by their labels.
  for (const char* name : {"Account", "Settings", "Hide to the tray"})
    EXPECT_NE(find(top, QAccessible::Button, name), nullptr) << name;
  // The table ended in the disconnecting phase, where no check is read, so the tunnel is put on
  // first. The names are then compared without the read-only filter: these three must be the only
  // check boxes in the window.
  script.setPhase(Phase::on);
  EXPECT_EQ(namesOf(top, QAccessible::CheckBox),
            QStringList({"Address hidden", "Lookups inside", "IPv6 inside"}));
}

TEST_F(AccessibilityTest, ThePressActionDoesWhatAClickDoes) {
  QWidget* top = open(script);
  QAccessibleInterface* connect = find(top, QAccessible::Button, "Connect");
  ASSERT_NE(connect, nullptr);
  // The action goes straight to the interface, with no mouse event, and must reach the engine
  // exactly once.
  connect->actionInterface()->doAction(press);
  EXPECT_EQ(script.connects, 1);
  script.setPhase(Phase::disconnecting);
  QAccessibleInterface* busy = find(top, QAccessible::Button, "Disconnecting");
  ASSERT_NE(busy, nullptr);
  // Sent although the disabled button lists no action: assistive tools can call it anyway, so the
  // press itself must do nothing.
  busy->actionInterface()->doAction(press);
  EXPECT_EQ(script.disconnects, 0);
  script.setPhase(Phase::off);

  // The location card opens the list; a row's press picks its place and comes back.
  find(top, QAccessible::Button, "Choose a location")->actionInterface()->doAction(press);
  ASSERT_TRUE(runUntil([&] { return window->nav().depth() == 2; }));
  // Berlin has to be in the list, as the result of the search is dereferenced without a check.
  const Place& berlin = *std::find_if(places().begin(), places().end(),
                                      [](const Place& p) { return p.city == "Berlin"; });
  // Berlin is a Pro place, so the account is made Pro before its row is pressed; the press is then
  // expected to pick it and go back.
  script.setPro(true);
  QAccessibleInterface* row = find(top, QAccessible::ListItem, "Berlin, Germany");
  ASSERT_NE(row, nullptr);
  row->actionInterface()->doAction(press);
  EXPECT_EQ(script.place().id(), berlin.id());
  EXPECT_TRUE(runUntil([&] { return window->nav().depth() == 1; }));
}

TEST_F(AccessibilityTest, LocationsReadsThePlacesAndHowManyMatch) {
  QWidget* top = open(script);
  ASSERT_TRUE(window->tap("Choose a location"));
  ASSERT_TRUE(runUntil([&] { return window->nav().depth() == 2; }));
  // The test never sets the focus itself: opening the page must put it in the search field.
  QAccessibleInterface* search = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->role(), QAccessible::EditableText);
  EXPECT_EQ(search->text(QAccessible::Name), "Search a city or a country");

  // Each section that shows is a list of its results: its size is how many matched there.
  const auto sections = [&] {
    // Gives one entry for each section shown, its name and its row count, such as "FREE 1". A
    // section that is not shown gives no entry.
    QStringList heard;
    for (QAccessibleInterface* element : shownUnder(top)) {
      if (element->role() != QAccessible::List) continue;
      heard << QStringLiteral("%1 %2")
                   .arg(element->text(QAccessible::Name))
                   .arg(element->childCount());
      for (int i = 0; i < element->childCount(); ++i) {
        // Each row is read under its section, both ways.
        QAccessibleInterface* row = element->child(i);
        // The objects behind the interfaces are compared, so the check does not depend on getting
        // the same interface pointer back from both directions.
        EXPECT_EQ(row->parent()->object(), element->object());
        EXPECT_EQ(element->indexOfChild(row), i);
      }
    }
    return heard;
  };
  // With nothing typed all places are listed: 1 free and 69 Pro, 70 rows in all.
  EXPECT_EQ(sections(), QStringList({"FREE 1", "PRO 69"}));

  struct Case {
    const char* typed;
    // In tree order across the sections, so the free match comes before the Pro ones.
    QStringList rows;
    QStringList sections;
  };
  // "ger" finds Germany without regard to case, and also Nigeria, where it stands inside the word.
  // "united" gives 8 rows, 1 free and 7 Pro. For "zzz" no section is expected at all, not one with
  // a count of 0.
  const Case cases[] = {
      {"ger",
       {"Frankfurt, Germany", "Berlin, Germany", "Dusseldorf, Germany", "Lagos, Nigeria"},
       {"PRO 4"}},
      {"united",
       {"New York, United States", "Dubai, United Arab Emirates", "London, United Kingdom",
        "Atlanta, United States", "Chicago, United States", "Kansas City, United States",
        "Los Angeles, United States", "Miami, United States"},
       {"FREE 1", "PRO 7"}},
      {"zzz", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Selects what the previous case typed, so that the new text replaces it instead of being
    // added to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), c.typed);
    EXPECT_EQ(search->text(QAccessible::Value), c.typed);
    EXPECT_EQ(namesOf(top, QAccessible::ListItem), c.rows);
    EXPECT_EQ(sections(), c.sections);
    // The line for no match must be there exactly when no row is: its absence is checked for the
    // other cases too.
    EXPECT_EQ(namesOf(top, QAccessible::StaticText).contains("No city or country matches that."),
              c.rows.isEmpty());
  }
  // Empties the field to bring all rows back. The last case left none, and the lookups below pass
  // the result of find on without a check.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  // The chosen place is the selected row; each row says its plan as its badge does.
  const Heard chosen = hear(find(top, QAccessible::ListItem, "New York, United States"));
  EXPECT_TRUE(chosen.state.selected);
  EXPECT_EQ(chosen.description, "Free");
  const Heard other = hear(find(top, QAccessible::ListItem, "Berlin, Germany"));
  EXPECT_FALSE(other.state.selected);
  EXPECT_EQ(other.description, "Pro");
  EXPECT_EQ(find(top, QAccessible::List, "PRO")->text(QAccessible::Description),
            "55 countries. Tap one to unlock Pro");
  EXPECT_EQ(find(top, QAccessible::List, "FREE")->text(QAccessible::Description),
            "No data cap, on every plan");
  EXPECT_EQ(namesOf(top, QAccessible::Heading), QStringList({"Location"}));
}

TEST_F(AccessibilityTest, SettingsReadsItsSwitchesAsTogglesAndTheFixedOnesAsReadOnly) {
  AccountEngine& engine = account;
  QWidget* top = open(engine);
  ASSERT_TRUE(window->tap("Settings"));
  struct Case {
    const char* title;
    // A fixed switch must read as on, read-only and without actions; the others start off and can
    // be toggled.
    bool fixed;
  };
  const Case cases[] = {{"Open with Windows", false},
                        {"Connect on open", false},
                        {"Kill switch", true},
                        {"Lookups inside the tunnel", true},
                        {"IPv6 kept inside", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    QAccessibleInterface* element = find(top, QAccessible::CheckBox, c.title);
    ASSERT_NE(element, nullptr);
    Heard before = hear(element);
    EXPECT_TRUE(before.state.checkable);
    EXPECT_EQ(before.state.readOnly, c.fixed);
    EXPECT_FALSE(before.description.isEmpty());
    EXPECT_EQ(before.actions, c.fixed ? QStringList() : QStringList({toggle, focus}));
    if (c.fixed) {
      EXPECT_TRUE(before.state.checked);
      // There is no action to try on a fixed switch, so the toggling below is for the others only.
      continue;
    }
    EXPECT_FALSE(before.state.checked);
    element->actionInterface()->doAction(toggle);
    // Looked up and heard again, since the earlier copy still holds the state from before the
    // toggle.
    EXPECT_TRUE(hear(find(top, QAccessible::CheckBox, c.title)).state.checked);
  }
  // The switches must have changed the engine and not just their own look.
  EXPECT_TRUE(engine.startup());
  EXPECT_TRUE(engine.connectOnOpen());
  EXPECT_EQ(hear(find(top, QAccessible::CheckBox, "Kill switch")).description,
            "If the tunnel drops, nothing leaves until it is back.");
  // Each link's word says what it does, its line to what.
  const std::pair<const char*, const char*> links[] = {
      {"Open", "Help and questions"}, {"Contact", "Write to us"}, {"Read", "Privacy policy"}};
  for (const auto& [word, line] : links) {
    // find takes the first button of that name, so each word has to be unique among the buttons
    // shown.
    QAccessibleInterface* link = find(top, QAccessible::Button, word);
    ASSERT_NE(link, nullptr) << word;
    EXPECT_EQ(link->text(QAccessible::Description), line);
  }
}

TEST_F(AccessibilityTest, AccountReadsTheNumberDigitByDigitAndItsBusyButtons) {
  AccountEngine& engine = account;
  // Holds the engine's answer back long enough for the busy button to be read before the number
  // arrives.
  engine.delay = 150ms;
  QWidget* top = open(engine);
  ASSERT_TRUE(window->tap("Account"));
  QAccessibleInterface* make = find(top, QAccessible::Button, "Make my number");
  ASSERT_NE(make, nullptr);
  make->actionInterface()->doAction(press);
  // Read with no wait, so the button must have its new name and be disabled by the time the press
  // returns.
  const Heard busy = hear(find(top, QAccessible::Button, "Making your number"));
  EXPECT_TRUE(busy.state.disabled);
  EXPECT_TRUE(busy.actions.isEmpty());

  // The new number's sheet: a dialog titled by its heading, the number read digit by digit.
  ASSERT_TRUE(runUntil([&] { return find(top, QAccessible::Dialog, "This is your account"); }));
  // A missing number becomes an empty string, so the comparison below fails instead of reading an
  // empty optional.
  const QString number = engine.number().value_or(QString());
  QStringList groups;
  // Takes 15 digits in five groups of three, starting at 0, 3, 6, 9 and 12. For 518204736195042
  // the first group is "5 1 8", and the groups are then joined with a comma and a space.
  for (int i = 0; i < 15; i += 3) {
    groups << QStringList({number.mid(i, 1), number.mid(i + 1, 1), number.mid(i + 2, 1)}).join(' ');
  }
  EXPECT_TRUE(namesOf(top, QAccessible::StaticText).contains(groups.join(", ")));
  QAccessibleInterface* saved = find(top, QAccessible::Button, "I have saved it");
  ASSERT_NE(saved, nullptr);
  saved->actionInterface()->doAction(press);
  // The sheet has to be gone before the ticket is read, because the screen under an open sheet is
  // not in the tree.
  ASSERT_TRUE(runUntil([&] { return !find(top, QAccessible::Dialog, "This is your account"); }));

  // The ticket: the digits shown group by group, hidden as the bullets a sighted person sees.
  EXPECT_TRUE(namesOf(top, QAccessible::StaticText).contains(groups.front()));
  find(top, QAccessible::Button, "Hide digits")->actionInterface()->doAction(press);
  // Five texts of three bullets each, one for each group of the number.
  EXPECT_EQ(namesOf(top, QAccessible::StaticText).count(QStringLiteral("\u2022\u2022\u2022")), 5);
  EXPECT_FALSE(namesOf(top, QAccessible::StaticText).contains(groups.front()));
  const QStringList texts = namesOf(top, QAccessible::StaticText);
  for (const char* line : {"KIVO ACCOUNT", "ACCOUNT NUMBER", "Plan", "Free", "Devices", "1 of 1"})
    EXPECT_TRUE(texts.contains(line)) << line;
  // The copy chip says what it did, as its word does.
  const auto copy = [&] { return find(top, QAccessible::Button, "Copy the number"); };
  ASSERT_NE(copy(), nullptr);
  EXPECT_EQ(copy()->text(QAccessible::Description), "Copy");
  copy()->actionInterface()->doAction(press);
  // The button is found by its name, which stays the same; only the description goes from "Copy"
  // to "Copied".
  EXPECT_TRUE(runUntil([&] { return copy()->text(QAccessible::Description) == "Copied"; }));
}

TEST_F(AccessibilityTest, TheProSheetIsADialogThatTakesTheFocusAndGivesItBack) {
  QWidget* top = open(script);
  // With a Pro place chosen on a free account, Home's main button becomes "Unlock with Pro", which
  // opens the sheet.
  script.setPlace(proPlace());
  find(top, QAccessible::Button, "Unlock with Pro")->actionInterface()->doAction(press);
  const QString title = proPlace().city + " is a Pro location.";
  ASSERT_TRUE(runUntil([&] { return find(top, QAccessible::Dialog, title); }));
  QAccessibleInterface* sheet = find(top, QAccessible::Dialog, title);
  // Waited for apart from the dialog, as finding the sheet in the tree does not yet mean that the
  // focus is inside it.
  ASSERT_TRUE(runUntil([&] {
    return qobject_cast<QWidget*>(sheet->object())->isAncestorOf(QApplication::focusWidget());
  }));
  EXPECT_TRUE(sheet->state().modal);
  EXPECT_NE(find(top, QAccessible::Button, "Get Pro for $83.88 a year"), nullptr);
  // The two cycles: one chosen at a time, each with the price and note the card shows.
  const auto cycle = [&](const char* name) { return find(top, QAccessible::RadioButton, name); };
  EXPECT_TRUE(cycle("Yearly")->state().checked);
  // The figures agree: 12 times $6.99 is $83.88, and $6.99 is 30 percent below the monthly $9.99.
  EXPECT_EQ(cycle("Yearly")->text(QAccessible::Description),
            "$6.99 a month, $83.88 a year, 30 percent off");
  cycle("Monthly")->actionInterface()->doAction(press);
  EXPECT_TRUE(cycle("Monthly")->state().checked);
  EXPECT_FALSE(cycle("Yearly")->state().checked);
  EXPECT_EQ(cycle("Monthly")->text(QAccessible::Description), "$9.99 a month, billed every month");
  // The name of the buying button must follow the cycle chosen: it read "$83.88 a year" before the
  // press on "Monthly".
  EXPECT_NE(find(top, QAccessible::Button, "Get Pro for $9.99 a month"), nullptr);
  find(top, QAccessible::Button, "Close")->actionInterface()->doAction(press);
  ASSERT_TRUE(runUntil([&] { return !find(top, QAccessible::Dialog, title); }));
  // Opening and closing the offer must not start a connection.
  EXPECT_EQ(script.connects, 0);
  QWidget* back = QApplication::focusWidget();
  ASSERT_NE(back, nullptr);
  // The focus must be back on something inside Home or on the window itself, not left on a widget
  // of the closed sheet.
  EXPECT_TRUE(window->shown<Home>()->isAncestorOf(back) || back == &window->app());
}

// Changes are told only of what is found from the window down, so every element found that way
// must find its way back up, on every screen.
TEST_F(AccessibilityTest, EveryElementFoundFromTheWindowLeadsBackToIt) {
  QWidget* top = open(account);
  // The empty name stands for Home, which is open from the start and needs neither a tap nor a way
  // back.
  for (const char* screen : {"", "Choose a location", "Account", "Settings"}) {
    SCOPED_TRACE(screen);
    if (*screen) {
      ASSERT_TRUE(window->tap(screen));
      ASSERT_TRUE(runUntil([&] { return window->nav().depth() == 2; }));
    }
    const std::vector<QAccessibleInterface*> all = shownUnder(top);
    // Keeps the loop below from passing just because the walk found next to nothing.
    EXPECT_GT(all.size(), 5u);
    for (QAccessibleInterface* element : all)
      EXPECT_TRUE(reachable(element)) << element->text(QAccessible::Name).toStdString();
    if (*screen) {
      // Goes back to Home before the next round, since each screen is opened by a button there.
      window->nav().maybePop();
      ASSERT_TRUE(runUntil([&] { return window->nav().depth() == 1; }));
    }
  }
}

// The entry field reads its number as the shown one is read, and the caret, the selection and
// each character stay on the digits a person moves over.
TEST_F(AccessibilityTest, TheNumberEntryReadsItsDigitsInTheirGroups) {
  QWidget* top = open(account);
  ASSERT_TRUE(window->tap("Account"));
  ASSERT_TRUE(runUntil([&] { return window->nav().depth() == 2; }));
  find(top, QAccessible::Button, "I already have a number")->actionInterface()->doAction(press);
  QAccessibleInterface* field = find(top, QAccessible::EditableText, "Account number");
  ASSERT_NE(field, nullptr);
  QAccessibleTextInterface* text = field->textInterface();
  ASSERT_NE(text, nullptr);
  // The same field is held as a widget too, so that places in the shown text can be compared with
  // places in what is read.
  auto* edit = qobject_cast<QLineEdit*>(field->object());
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(field->state().editable);
  EXPECT_EQ(field->text(QAccessible::Value), "");
  EXPECT_EQ(text->characterCount(), 0);

  edit->setFocus();
  QTest::keyClicks(edit, "5182047");
  ASSERT_EQ(edit->text(), "518 204 7");
  const QString read = "5 1 8, 2 0 4, 7";
  EXPECT_EQ(field->text(QAccessible::Value), read);
  EXPECT_EQ(text->text(0, text->characterCount()), read);
  // The caret is at the end in both texts, at 9 in the shown "518 204 7" and at 15 in what is
  // read.
  EXPECT_EQ(text->cursorPosition(), read.size());

  struct Case {
    int shown;         // a caret place in the field's text
    int read;          // the same place in what is read
    const char* next;  // the character read there
  };
  // A full group takes 4 places when shown, with its space, and 7 when read, with its comma and
  // space. So the second group starts at 4 and 7, the third at 8 and 14. Place 3, the space after
  // the first group, falls on the comma at 5.
  const Case cases[] = {{0, 0, "5"}, {2, 4, "8"}, {3, 5, ","}, {4, 7, "2"}, {8, 14, "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    edit->setCursorPosition(c.shown);
    EXPECT_EQ(text->cursorPosition(), c.read);
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(c.read, QAccessible::CharBoundary, &start, &end), c.next);
    // The way back: a place in what is read must lead to the same caret place in the field.
    text->setCursorPosition(c.read);
    EXPECT_EQ(edit->cursorPosition(), c.shown);
  }
  // A selection of the second group, both ways.
  text->setSelection(0, 7, 12);
  EXPECT_EQ(edit->selectedText(), "204");
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(text->text(start, end), "2 0 4");
  EXPECT_EQ(text->selectionCount(), 1);

  // Edits through assistive tools, at places of what is read, go through the field's grouping
  // and its undo as typed ones do.
  QAccessibleEditableTextInterface* editing = field->editableTextInterface();
  ASSERT_NE(editing, nullptr);
  editing->insertText(text->characterCount(), "36");
  EXPECT_EQ(edit->text(), "518 204 736");
  EXPECT_EQ(field->text(QAccessible::Value), "5 1 8, 2 0 4, 7 3 6");
  // Takes out the whole second group; the field must close the gap and leave one space between the
  // groups that remain.
  editing->deleteText(7, 12);
  EXPECT_EQ(edit->text(), "518 736");
  // Characters that are not digits are dropped and the rest is grouped anew: "12-34 x56" leaves
  // 123456, shown as "123 456".
  editing->replaceText(0, text->characterCount(), "12-34 x56");
  EXPECT_EQ(edit->text(), "123 456");
  // One undo must take back the whole replacement, not a part of it.
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), "518 736");
}

// While a sheet is open only its dialog is there to read of the screens, found from the window
// down and back up; the dimmed barrier around it is no element of its own. The screen comes back on
// close.
TEST_F(AccessibilityTest, ASheetHidesTheScreenUnderItUntilItCloses) {
  struct Case {
    const char* what;
    Engine& engine;
    // Run only after the window for this case is open. It returns nothing, which the ASSERT macros
    // inside it need.
    std::function<void()> open;
    QString title;
    const char* under;  // a button of the screen under the sheet
    const char* close;  // the sheet's own button that closes it
  };
  // The functions capture by reference and look at the window when called, not when the table is
  // built, so each acts on the window its own round has opened.
  const Case cases[] = {
      {"Pro sheet over Home", script,
       [&] {
         script.setPlace(proPlace());
         find(&window->app(), QAccessible::Button, "Unlock with Pro")
             ->actionInterface()
             ->doAction(press);
       },
       proPlace().city + " is a Pro location.", "Unlock with Pro", "Close"},
      {"new number's sheet over Account", account,
       [&] {
         // A failed ASSERT here leaves only this function; the test goes on to its own wait for
         // the dialog.
         ASSERT_TRUE(window->tap("Account"));
         ASSERT_TRUE(runUntil([&] { return window->nav().depth() == 2; }));
         find(&window->app(), QAccessible::Button, "Make my number")
             ->actionInterface()
             ->doAction(press);
       },
       "This is your account", "Back", "I have saved it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget* top = open(c.engine);
    c.open();
    ASSERT_TRUE(runUntil([&] { return find(top, QAccessible::Dialog, c.title); }));
    QAccessibleInterface* dialog = find(top, QAccessible::Dialog, c.title);
    auto* card = qobject_cast<QWidget*>(dialog->object());
    // Starts at the navigation area, so elements of the window outside it are not held to this
    // rule.
    for (QAccessibleInterface* element : shownUnder(&window->nav())) {
      auto* widget = qobject_cast<QWidget*>(element->object());
      // Every element found here must stand for a widget, or its place relative to the card could
      // not be told.
      ASSERT_NE(widget, nullptr);
      // Allowed are the card, what is inside it and the widgets that contain it. Anything beside
      // it belongs to the covered screen.
      EXPECT_TRUE(widget == card || card->isAncestorOf(widget) || widget->isAncestorOf(card))
          << element->text(QAccessible::Name).toStdString() << " " << element->role();
    }
    EXPECT_EQ(find(top, QAccessible::Button, c.under), nullptr);
    EXPECT_EQ(find(top, QAccessible::StatusBar, "Not protected"), nullptr);
    // Read from the window down, and from the dialog up, the tree is one.
    QAccessibleInterface* above = dialog->parent();
    ASSERT_NE(above, nullptr);
    // A parent that does not know the dialog as its child gives -1. Asking for the child at that
    // place must then lead to the same object.
    const int at = above->indexOfChild(dialog);
    ASSERT_GE(at, 0);
    EXPECT_EQ(above->child(at)->object(), dialog->object());
    QStringList closing;
    for (QAccessibleInterface* element : shownUnder(top)) {
      if (element->text(QAccessible::Name) == "Close") closing << QString::number(element->role());
    }
    EXPECT_EQ(closing, c.close == QStringLiteral("Close")
                           ? QStringList({QString::number(Role::Button)})
                           : QStringList());

    find(top, QAccessible::Button, c.close)->actionInterface()->doAction(press);
    ASSERT_TRUE(runUntil([&] { return !find(top, QAccessible::Dialog, c.title); }));
    // Checked with no further wait: once the dialog is gone, the screen's own button must be there
    // again.
    EXPECT_NE(find(top, QAccessible::Button, c.under), nullptr);
  }
}

// Groups are taken as the spaces divide them, whatever their length: "5182" stays one group of
// four. Bullets are not spaced out, and an empty text stays empty.
TEST(SpokenDigits, EachGroupIsReadDigitByDigit) {
  const std::pair<const char*, const char*> cases[] = {
      {"518 204 736 195 042", "5 1 8, 2 0 4, 7 3 6, 1 9 5, 0 4 2"},
      {"518", "5 1 8"},
      {"5182", "5 1 8 2"},
      {"\u2022\u2022\u2022", "\u2022\u2022\u2022"},
      {"", ""},
  };
  for (const auto& [shown, spoken] : cases)
    EXPECT_EQ(Text::digitsSpoken(QString::fromUtf8(shown)), QString::fromUtf8(spoken)) << shown;
}

}  // namespace
}  // namespace kivo::test
