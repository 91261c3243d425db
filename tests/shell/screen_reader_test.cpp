#include <gtest/gtest.h>

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <memory>

#include "engine/preview_engine.h"
#include "globe/globe.h"
#include "globe/globe_state.h"
#include "kit/motion.h"
#include "screens/home.h"
#include "screens/home/proof_chip.h"
#include "screens/home/status_pill.h"
#include "support/app_window.h"
#include "support/built_assets.h"
#include "support/event_loop.h"
#include "support/script_engine.h"
#include "ui/kivo_app.h"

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

// One element as the reader heard it.
struct Element {
  QString role;
  QString name;
  QString description;
  QStringList states;
  QStringList actions;
};

std::vector<Element> elements(const QJsonArray& read) {
  std::vector<Element> out;
  for (const QJsonValue& value : read) {
    const QJsonObject o = value.toObject();
    QStringList states, actions;
    for (const QJsonValue& s : o["states"].toArray()) states << s.toString();
    for (const QJsonValue& a : o["actions"].toArray()) actions << a.toString();
    out.push_back(
        {o["role"].toString(), o["name"].toString(), o["description"].toString(), states, actions});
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
  QProcess reader;
  reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  reader.start(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral(KIVO_SCREEN_READER), QString::number(QCoreApplication::applicationPid()),
       QStringLiteral("Connect"), QStringLiteral("Protected"), QStringLiteral("30")});
  ASSERT_TRUE(runUntil([&] { return reader.state() == QProcess::NotRunning; }, 60s));
  const QByteArray out = reader.readAllStandardOutput();
  const QJsonObject result = QJsonDocument::fromJson(out).object();
  ASSERT_FALSE(result.isEmpty()) << out.toStdString();
  ASSERT_FALSE(result.contains("error")) << out.toStdString();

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

}  // namespace
}  // namespace kivo::test
