#include <gtest/gtest.h>

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <memory>

#include "data/locations.h"
#include "engine/preview_engine.h"
#include "globe/globe.h"
#include "globe/globe_state.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "kit/tap.h"
#include "screens/home.h"
#include "screens/home/proof_chip.h"
#include "screens/home/status_pill.h"
#include "screens/kivo_app.h"
#include "support/app_window.h"
#include "support/built_assets.h"
#include "support/event_loop.h"
#include "support/script_engine.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;

// The client's window on an X server and a session bus of its own, where Qt serves the real
// accessibility bus and its registry.
class ScreenReader : public ::testing::Test {
 protected:
  void SetUp() override {
    useBuiltAssets();
    Motions::setSlowdown(1.0);
  }
  void TearDown() override {
    QAccessible::installUpdateHandler(nullptr);
    window.reset();
    runFor(20ms);
  }

  Home* open(Engine& engine) {
    window = std::make_unique<AppWindow>(engine);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Qt finds the accessibility bus through the session bus, which starts it on first ask.
    EXPECT_TRUE(runUntil([] { return QAccessible::isActive(); }, 10s));
    auto* home = window->app().findChild<Home*>();
    if (home)
      runUntil([home] { return !home->globe()->state().earthPending(); }, std::chrono::seconds(5));
    return home;
  }

  // What the small screen reader heard of this process: it presses `button` and reads until
  // `until` (see screen_reader.py), or for `seconds`.
  QJsonObject readOver(const QString& button, const QString& until, int seconds) {
    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(KIVO_SCREEN_READER), QString::number(QCoreApplication::applicationPid()),
         button, until, QString::number(seconds)});
    if (!runUntil([&] { return reader.state() == QProcess::NotRunning; }, 60s)) {
      ADD_FAILURE() << "the reader did not end";
      return {};
    }
    const QByteArray out = reader.readAllStandardOutput();
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    if (result.isEmpty() || result.contains("error")) {
      ADD_FAILURE() << out.toStdString();
      return {};
    }
    return result;
  }

  // Declared before the window, which reads them until it is gone.
  ScriptEngine script;
  PreviewEngine preview;
  std::unique_ptr<AppWindow> window;
};

// What a change told to the bridge says.
struct Told {
  QObject* object;
  QAccessible::Event type;
  QString name;
  QAccessible::State changed;
};
std::vector<Told>* told = nullptr;

void note(QAccessibleEvent* event) {
  QAccessible::State changed;
  if (event->type() == QAccessible::StateChanged)
    changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
  QAccessibleInterface* element = event->accessibleInterface();
  told->push_back({event->object(), event->type(),
                   element ? element->text(QAccessible::Name) : QString(), changed});
}

TEST_F(ScreenReader, EachNewStatusIsToldOnceAndEachCheckAsItPasses) {
  Home* home = open(script);
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(QAccessible::isActive());
  std::vector<Told> events;
  told = &events;
  QAccessible::installUpdateHandler(note);
  script.setPhase(Phase::connecting);
  script.setPhase(Phase::connecting);  // a notification that changes nothing says nothing
  script.setPhase(Phase::checking);
  script.setChecks(1);
  script.setChecks(2);
  script.setPhase(Phase::on);
  script.setRestoring(Phase::connecting);
  script.setPhase(Phase::on);
  script.setPhase(Phase::disconnecting);
  script.setChecks(0);
  script.setPhase(Phase::off);
  QAccessible::installUpdateHandler(nullptr);

  QStringList status;
  QStringList ticks;  // each check's name, and whether it now passes
  for (const Told& event : events) {
    if (event.object == home->pill() && event.type == QAccessible::NameChanged)
      status << event.name;
    const auto& proofs = home->proofs();
    const bool proof = std::find(proofs.begin(), proofs.end(), event.object) != proofs.end();
    if (proof && event.type == QAccessible::StateChanged && event.changed.checked)
      ticks << event.name;
  }
  EXPECT_EQ(status, QStringList({"Connecting", "Checking the tunnel", "Protected", "Reconnecting",
                                 "Protected", "Disconnecting", "Not protected"}));
  EXPECT_EQ(ticks,
            QStringList({"Address hidden", "Lookups inside", "Address hidden", "Lookups inside"}));
}

const Place& proPlace() {
  return *std::find_if(places().begin(), places().end(), [](const Place& p) { return !p.free; });
}

// A screen under a sheet is not there to read, so its changes are not told either; closed, it
// tells them again.
TEST_F(ScreenReader, TheScreenUnderASheetTellsNothingUntilItCloses) {
  script.setPlace(proPlace());
  Home* home = open(script);
  ASSERT_NE(home, nullptr);
  Navigator& navigator = *window->app().navigator();
  for (Tap* tap : home->findChildren<Tap*>()) {
    if (tap->accessibleName() == "Unlock with Pro") tap->press();
  }
  ASSERT_TRUE(runUntil([&] { return navigator.depth() == 2 && !navigator.transitioning(); }));
  std::vector<Told> events;
  told = &events;
  QAccessible::installUpdateHandler(note);
  const auto toldByPill = [&] {
    QStringList names;
    for (const Told& event : events) {
      if (event.object == home->pill() && event.type == QAccessible::NameChanged)
        names << event.name;
    }
    return names;
  };
  script.setPhase(Phase::connecting);
  EXPECT_EQ(toldByPill(), QStringList());
  navigator.maybePop();
  ASSERT_TRUE(runUntil([&] { return navigator.depth() == 1 && !navigator.transitioning(); }));
  script.setPhase(Phase::checking);
  QAccessible::installUpdateHandler(nullptr);
  EXPECT_EQ(toldByPill(), QStringList({"Checking the tunnel"}));
}

// One element as the reader heard it.
struct Element {
  QString role;
  QString name;
  QString description;
  QStringList states;
  QStringList actions;
  QString text;  // of elements with a text
};

std::vector<Element> elements(const QJsonArray& read) {
  std::vector<Element> out;
  for (const QJsonValue& value : read) {
    const QJsonObject o = value.toObject();
    QStringList states, actions;
    for (const QJsonValue& s : o["states"].toArray()) states << s.toString();
    for (const QJsonValue& a : o["actions"].toArray()) actions << a.toString();
    out.push_back({o["role"].toString(), o["name"].toString(), o["description"].toString(), states,
                   actions, o["text"].toString()});
  }
  return out;
}

const Element* find(const std::vector<Element>& read, const QString& role, const QString& name) {
  for (const Element& e : read) {
    if (e.role == role && e.name == name) return &e;
  }
  return nullptr;
}

TEST_F(ScreenReader, ReadsHomePressesConnectThroughTheBusAndHearsEachNewState) {
  ASSERT_NE(open(preview), nullptr);
  const QJsonObject result = readOver("Connect", "Protected", 30);
  ASSERT_FALSE(result.isEmpty());
  const QByteArray out = QJsonDocument(result).toJson();

  // Every fact of Home, and every control with its action, as the window shows them.
  const std::vector<Element> before = elements(result["before"].toArray());
  struct Case {
    const char* role;
    const char* name;
    const char* description;
    bool pressable;
  };
  const Case home[] = {
      {"status bar", "Not protected", nullptr, false},
      {"label", "YOUR LOCATION APPEARS AS", nullptr, false},
      {"label", "Your real address", nullptr, false},
      {"label", "Your location", nullptr, false},
      {"label", "Design preview. No tunnel is made yet.", nullptr, false},
      {"push button", "Connect", nullptr, true},
      {"push button", "Choose a location", "New York, United States \u00B7 Free", true},
      {"push button", "Account", nullptr, true},
      {"push button", "Settings", nullptr, true},
      {"push button", "Hide to the tray", nullptr, true},
  };
  for (const Case& c : home) {
    SCOPED_TRACE(c.name);
    const Element* e = find(before, c.role, QString::fromUtf8(c.name));
    ASSERT_NE(e, nullptr) << out.toStdString();
    if (c.description) {
      EXPECT_EQ(e->description, QString::fromUtf8(c.description));
    }
    EXPECT_EQ(e->actions.contains("Press"), c.pressable) << e->actions.join(',').toStdString();
  }
  // The checks are not there to read before the tunnel is.
  EXPECT_EQ(find(before, "check box", "Address hidden"), nullptr);

  // Pressed through the bus, the button connects; each new state is announced in order.
  EXPECT_TRUE(result["pressed"].toBool());
  QStringList status;
  for (const QJsonValue& value : result["heard"].toArray()) {
    if (value["role"].toString() == "status bar") status << value["name"].toString();
  }
  EXPECT_EQ(status, QStringList({"Connecting", "Checking the tunnel", "Protected"}));

  const std::vector<Element> after = elements(result["after"].toArray());
  EXPECT_NE(find(after, "status bar", "Protected"), nullptr);
  EXPECT_NE(find(after, "push button", "Disconnect"), nullptr);
  for (const char* check : {"Address hidden", "Lookups inside", "IPv6 inside"}) {
    const Element* e = find(after, "check box", check);
    ASSERT_NE(e, nullptr) << check;
    EXPECT_TRUE(e->states.contains("checked")) << check;
  }
}

// Over the bus a sheet is a modal dialog and all there is to read of the screens: Home under it
// neither shows nor can be found, and the barrier around it is no element; closed through the
// bus, Home is back.
TEST_F(ScreenReader, ASheetIsAllThereIsToReadUntilItIsClosed) {
  script.setPlace(proPlace());
  ASSERT_NE(open(script), nullptr);
  const QString title = script.place().city + " is a Pro location.";
  const QJsonObject opened = readOver("Unlock with Pro", "+dialog:" + title, 20);
  ASSERT_FALSE(opened.isEmpty());
  EXPECT_TRUE(opened["pressed"].toBool());
  const std::vector<Element> sheet = elements(opened["after"].toArray());
  const Element* dialog = find(sheet, "dialog", title);
  ASSERT_NE(dialog, nullptr) << QJsonDocument(opened).toJson().toStdString();
  EXPECT_TRUE(dialog->states.contains("modal"));
  EXPECT_NE(find(sheet, "push button", "Get Pro for $83.88 a year"), nullptr);
  for (const Element& e : sheet) {
    EXPECT_NE(e.role, "status bar") << e.name.toStdString();
    EXPECT_NE(e.name, "Unlock with Pro");
    EXPECT_NE(e.name, "Choose a location");
    // The one "Close" is the sheet's own button.
    if (e.name == "Close") {
      EXPECT_EQ(e.role, "push button");
    }
  }

  const QJsonObject closed = readOver("Close", "-dialog:" + title, 20);
  ASSERT_FALSE(closed.isEmpty());
  EXPECT_TRUE(closed["pressed"].toBool());
  const std::vector<Element> home = elements(closed["after"].toArray());
  EXPECT_EQ(find(home, "dialog", title), nullptr);
  EXPECT_NE(find(home, "push button", "Unlock with Pro"), nullptr);
  EXPECT_NE(find(home, "status bar", "Not protected"), nullptr);
}

// Over the bus the number being typed reads digit by digit in its groups, as the shown one does.
TEST_F(ScreenReader, TheNumberEntryReadsItsDigitsInTheirGroups) {
  ASSERT_NE(open(script), nullptr);
  const auto press = [&](const char* label) {
    for (Tap* tap : window->app().findChildren<Tap*>()) {
      if (tap->accessibleName() == label && tap->isVisible()) return tap->press(), true;
    }
    return false;
  };
  Navigator& navigator = *window->app().navigator();
  ASSERT_TRUE(press("Account"));
  ASSERT_TRUE(runUntil([&] { return navigator.depth() == 2 && !navigator.transitioning(); }));
  ASSERT_TRUE(press("I already have a number"));
  QLineEdit* field = nullptr;
  ASSERT_TRUE(runUntil([&] {
    for (QLineEdit* edit : window->app().findChildren<QLineEdit*>()) {
      if (edit->accessibleName() == "Account number" && edit->isVisible()) field = edit;
    }
    return field != nullptr;
  }));
  field->setFocus();
  QTest::keyClicks(field, "5182047");
  ASSERT_EQ(field->text(), "518 204 7");

  const QJsonObject read = readOver("-", "+text:Account number", 10);
  ASSERT_FALSE(read.isEmpty());
  const std::vector<Element> account = elements(read["after"].toArray());
  const Element* entry = nullptr;
  for (const Element& e : account) {
    if (e.name == "Account number") entry = &e;
  }
  ASSERT_NE(entry, nullptr) << QJsonDocument(read).toJson().toStdString();
  EXPECT_TRUE(entry->states.contains("editable"));
  EXPECT_EQ(entry->text, "5 1 8, 2 0 4, 7");
}

}  // namespace
}  // namespace kivo::test
