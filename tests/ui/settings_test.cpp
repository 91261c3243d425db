/*
 * Drives the Settings screen with mouse clicks and key presses over a preview engine, then
 * compares what the engine holds with what the switches show. The fixture builds the window and
 * reaches the screen through Home, so each test starts with two routes on the navigator. Links end
 * in a script that appends its first argument to a file beside itself, which the tests read back.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "build_settings.h"
#include "engine/preview_engine.h"
#include "kit/big_button.h"
#include "kit/kv_switch.h"
#include "kit/text.h"
#include "screen_fixture.h"
#include "screens/settings.h"
#include "support/fake_program.h"
#include "support/scoped_env.h"
#include "support/test_files.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;

// Settings opened from Home's button; the browser is a script that notes what it opens.
class SettingsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Has to follow UiTest::SetUp, which sets the slowdown to 1.0. With no animation the screen
    // can be looked up right after the tap below.
    Motions::setSlowdown(0);
    writeScript(bin.path(), "xdg-open", "echo \"$1\" >> \"$(dirname \"$0\")/opened\"");
    window = std::make_unique<ScreenWindow>(engine);
    ASSERT_TRUE(window->tap("Settings"));
    screen = window->shown<Settings>();
    ASSERT_NE(screen, nullptr);
  }

  QStringList opened() const {
    // The script ends each address with a newline; skipping empty parts drops the piece after the
    // last one, so the list's size is the number of pages opened.
    return QString::fromUtf8(readFile(bin.filePath("opened"))).split('\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir bin;
  // Its initialiser reads bin.path(), so it must stay declared after bin.
  ScopedEnv path{"PATH", bin.path() + ":" + qEnvironmentVariable("PATH")};
  PreviewEngine engine;
  // Declared after the engine it is built over, so that it is destroyed first. The screen pointer
  // below points into this window and owns nothing.
  std::unique_ptr<ScreenWindow> window;
  Settings* screen = nullptr;
};

TEST_F(SettingsTest, SwitchesChangeThroughTheEngineAndMoveOnItsNotification) {
  EXPECT_FALSE(screen->startWithWindows()->value());
  QTest::mouseClick(screen->startWithWindows(), Qt::LeftButton);
  EXPECT_TRUE(engine.startup());
  EXPECT_TRUE(screen->startWithWindows()->value());
  QTest::mouseClick(screen->connectOnOpen(), Qt::LeftButton);
  EXPECT_TRUE(engine.connectOnOpen());
  EXPECT_TRUE(screen->connectOnOpen()->value());
  QTest::mouseClick(screen->connectOnOpen(), Qt::LeftButton);
  EXPECT_FALSE(engine.connectOnOpen());
  EXPECT_FALSE(screen->connectOnOpen()->value());
  // A change from elsewhere shows as soon as the engine tells.
  QCoro::waitFor(engine.setStartWithWindows(false));
  EXPECT_FALSE(screen->startWithWindows()->value());
}

TEST_F(SettingsTest, TabReachesTheSwitchesAndSpaceFlipsThem) {
  // Stops as soon as the switch has focus; the limit of eight presses turns an unreachable switch
  // into a failed assertion instead of an endless loop.
  for (int i = 0; i < 8 && QApplication::focusWidget() != screen->startWithWindows(); ++i)
    window->key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), screen->startWithWindows());
  EXPECT_FALSE(screen->startWithWindows()->findChildren<QWidget*>().isEmpty());  // the ring
  window->key(Qt::Key_Space);
  EXPECT_TRUE(engine.startup());
  window->key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), screen->connectOnOpen());
  // The ring is a child widget present only while its switch has focus. findChildren also returns
  // hidden widgets, so the ring must be gone, not merely invisible.
  EXPECT_TRUE(screen->startWithWindows()->findChildren<QWidget*>().isEmpty());
  window->key(Qt::Key_Return);
  EXPECT_TRUE(engine.connectOnOpen());
  // The locked switches take no focus: the next stop is the first link.
  window->key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window->tapNamed("Open"));
}

TEST_F(SettingsTest, AlwaysOnSwitchesAreLockedOnWhateverHappens) {
  ASSERT_EQ(screen->alwaysOn().size(), 3u);
  for (KvSwitch* locked : screen->alwaysOn()) {
    EXPECT_TRUE(locked->locked());
    QTest::mouseClick(locked, Qt::LeftButton);
    // Changes a real setting in the engine between the click and the check: a locked switch must
    // stay on through both.
    QCoro::waitFor(engine.setConnectOnOpen(true));
    EXPECT_TRUE(locked->value());
    EXPECT_EQ(locked->cursor().shape(), Qt::ArrowCursor);
  }
}

TEST_F(SettingsTest, HelpLinksOpenTheWebSitesPagesAndTheVersionSaysPreview) {
  const QString site = QStringLiteral("https://") + build::webHost;
  for (const char* label : {"Open", "Contact", "Read"}) ASSERT_TRUE(window->tap(label)) << label;
  // The openers are separate processes that may still be running when the taps return, so wait for
  // three lines before comparing.
  ASSERT_TRUE(runUntil([&] { return opened().size() == 3; }));
  QStringList pages = opened();
  pages.sort();  // the three browsers run side by side
  EXPECT_EQ(pages, (QStringList{site + "/contact", site + "/help", site + "/privacy"}));
  // The version of the project's VERSION file, as the packages carry it.
  const QString version = QString::fromUtf8(readFile(KIVO_VERSION_FILE)).trimmed();
  ASSERT_FALSE(version.isEmpty());
  EXPECT_EQ(screen->version()->text(), version + ", design preview");
  bool mailShown = false;
  for (Text* text : screen->findChildren<Text*>()) {
    mailShown |= text->text() == QString::fromUtf8(build::supportEmail) +
                                     ". Leave your number out unless the question is about it.";
  }
  EXPECT_TRUE(mailShown);
}

TEST_F(SettingsTest, DisconnectAndQuitCallsTheHookOnlyWhenFilled) {
  ASSERT_TRUE(window->tap("Disconnect and quit"));  // no hook yet: nothing happens
  EXPECT_EQ(window->nav().depth(), 2);
  int quits = 0;
  // The hook is a global and this lambda refers to a local counter; UiTest::TearDown empties it
  // before the next test can call it.
  onQuit = [&] { ++quits; };
  ASSERT_TRUE(window->tap("Disconnect and quit"));
  EXPECT_EQ(quits, 1);
  window->key(Qt::Key_Escape);
  EXPECT_EQ(window->nav().depth(), 1);
}

}  // namespace
}  // namespace kivo::test
