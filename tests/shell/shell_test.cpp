#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolTip>

#include "data/locations.h"
#include "host_window.h"
#include "kit/window_hooks.h"
#include "screens/kivo_app.h"
#include "shell/shell.h"
#include "shell/x_desktop.h"
#include "support/event_loop.h"
#include "support/stage_engine.h"
#include "theme/asset_folder.h"
#include "theme/kv.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The tray icon's state colours, as the tray shows them.
const QColor rose = Kv::rose;
const QColor gold = Kv::gold;
const QColor mint = Kv::mint;

// The client's window and shell as start-up makes them, with the preview engine (its timeline
// can be staged), on an X server with a real tray host; pointer and keys go through X.
class ShellOnDesktop : public ::testing::Test {
 protected:
  // The built assets, with tray icons of the test's own that it may change.
  void SetUp() override {
    const QDir built(QStringLiteral(KIVO_DIST_DIR "/data/assets"));
    QDir data(dataRoot.path());
    data.mkpath(u"assets/brand"_s);
    for (const QString& entry : built.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
      if (entry != u"brand"_s)
        QFile::link(built.filePath(entry), data.filePath(u"assets/"_s + entry));
    }
    const QDir brand(built.filePath(u"brand"_s));
    for (const QString& icon : brand.entryList(QDir::Files))
      QFile::copy(brand.filePath(icon), data.filePath(u"assets/brand/"_s + icon));
    AssetFolder::setRoot(dataRoot.path());
    Kv::loadFonts();
  }

  // Draws the tray's `state` icon with the picture of `other` from now on.
  void redrawIcon(const QString& state, const QString& other) {
    const QString brand = dataRoot.filePath(u"assets/brand/"_s);
    QFile::remove(brand + u"tray_"_s + state + u".ico"_s);
    QFile::copy(brand + u"tray_"_s + other + u".ico"_s, brand + u"tray_"_s + state + u".ico"_s);
  }

  void start(bool show) {
    QCoro::waitFor(shell.start(show));
    KivoApp::fill(window, engine);
    if (tray) {
      ASSERT_TRUE(tray->waitForIcon());
    }
  }

  QPoint iconCentre() const { return tray->iconArea().center(); }

  // Right-clicks the icon and gives the menu that pops up.
  QMenu* openMenu() {
    test::clickAt(iconCentre(), 3);
    test::runUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); });
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }

  // Clicks the menu's item with `label` where the person sees it.
  void chooseFromMenu(const QString& label) {
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      if (action->text() != label) continue;
      test::clickAt(menu->mapToGlobal(menu->actionGeometry(action).center()));
      ASSERT_TRUE(test::runUntil([] { return !QApplication::activePopupWidget(); }));
      return;
    }
    FAIL() << "no item " << label.toStdString();
  }

  bool shown() const {
    return window.isVisible() &&
           test::xTool(u"xwininfo"_s, {u"-id"_s, QString::number(window.winId())})
               .contains(u"IsViewable"_s);
  }

  // The text the tray shows when the pointer rests on the icon.
  QString hoverText() {
    test::runUntil([] { return !QToolTip::isVisible(); });
    // Entering, then resting a moment later, as a hand does.
    for (const QPoint at : {iconCentre(), iconCentre() + QPoint(1, 1)}) {
      test::xTool(u"xdotool"_s, {u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
      test::runFor(50ms);
    }
    test::runUntil([] { return QToolTip::isVisible(); }, 5s);
    const QString text = QToolTip::text();
    test::xTool(u"xdotool"_s, {u"mousemove"_s, u"600"_s, u"400"_s});
    QToolTip::hideText();
    return text;
  }

  QTemporaryDir dataRoot;
  std::optional<test::TrayHost> tray{std::in_place};
  test::StageEngine engine;
  HostWindow window;
  Shell shell{engine, window};
};

TEST_F(ShellOnDesktop, LeftClicksShowAtTheBottomRightAndHideInTurn) {
  start(false);
  ASSERT_FALSE(shown());

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  for (int round = 0; round < 2; ++round) {
    test::clickAt(iconCentre());
    ASSERT_TRUE(test::runUntil([&] { return shown(); })) << "round " << round;
    EXPECT_EQ(test::xWindowGeometry(window.winId()),
              QRect(screen.right() + 1 - 6 - 416, screen.bottom() + 1 - 6 - 676, 416, 676));
    EXPECT_TRUE(test::runUntil([&] { return QApplication::activeWindow() == &window; }))
        << "round " << round;

    test::clickAt(iconCentre());
    ASSERT_TRUE(test::runUntil([&] { return !shown(); })) << "round " << round;
    test::runFor(800ms);  // the next click is a click of its own, not the second of a pair
  }
}

TEST_F(ShellOnDesktop, RightClickOpensTheMenuWithoutTheWindow) {
  start(false);
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (const QAction* action : menu->actions())
    items << (action->isSeparator() ? u"—"_s : action->text());
  EXPECT_EQ(items, (QStringList{u"Open Kivo"_s, u"Connect or disconnect"_s, u"—"_s,
                                u"Disconnect and quit"_s}));
  EXPECT_FALSE(shown());
  test::pressKeys({u"Escape"_s});
  EXPECT_TRUE(test::runUntil([] { return !QApplication::activePopupWidget(); }));
}

TEST_F(ShellOnDesktop, OpenKivoShowsTheWindow) {
  start(false);
  chooseFromMenu(u"Open Kivo"_s);
  EXPECT_TRUE(test::runUntil([&] { return shown(); }));
}

TEST_F(ShellOnDesktop, ConnectOrDisconnectWithALockedPlaceShowsTheOfferInstead) {
  engine.select(*findPlace(u"DE-Berlin"_s));
  ASSERT_FALSE(engine.place().free);
  start(false);
  chooseFromMenu(u"Connect or disconnect"_s);
  EXPECT_TRUE(test::runUntil([&] { return shown(); }));
  test::runFor(100ms);
  EXPECT_EQ(engine.phase(), Phase::off);
}

TEST_F(ShellOnDesktop, ConnectOrDisconnectConnectsThenCancels) {
  start(false);
  chooseFromMenu(u"Connect or disconnect"_s);
  ASSERT_EQ(engine.phase(), Phase::connecting);
  EXPECT_FALSE(shown());

  chooseFromMenu(u"Connect or disconnect"_s);
  EXPECT_TRUE(test::runUntil([&] { return engine.phase() == Phase::off; }));
  test::runFor(3s);  // past the preview's connecting time: the cancelled run stays stopped
  EXPECT_EQ(engine.phase(), Phase::off);
}

// The icon follows the preview's timeline as the tray shows it.
TEST_F(ShellOnDesktop, TrayIconFollowsThePhase) {
  start(false);
  EXPECT_GT(test::shareNear(tray->icon(), rose), 0.05);

  bool checking = false;
  engine.addListener([&] { checking = checking || engine.phase() == Phase::checking; });
  engine.connect();
  ASSERT_EQ(engine.phase(), Phase::connecting);
  EXPECT_TRUE(test::runUntil([&] { return test::shareNear(tray->icon(), gold) > 0.03; }));
  EXPECT_EQ(test::shareNear(tray->icon(), rose), 0);

  // Connecting and checking are both "busy": the tray is not touched on the way, so a busy
  // icon drawn differently from now on does not show.
  redrawIcon(u"busy"_s, u"off"_s);
  ASSERT_TRUE(test::runUntil([&] { return checking; }));
  test::runFor(100ms);
  EXPECT_GT(test::shareNear(tray->icon(), gold), 0.03);
  EXPECT_EQ(test::shareNear(tray->icon(), rose), 0);

  ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::on; }));
  EXPECT_TRUE(test::runUntil([&] { return test::shareNear(tray->icon(), mint) > 0.1; }));
  EXPECT_EQ(test::shareNear(tray->icon(), gold), 0);
}

// The tool-tip the tray shows for each state, the chosen city while protected.
TEST_F(ShellOnDesktop, ToolTipTellsTheState) {
  engine.select(*findPlace(u"DE-Berlin"_s));
  start(false);
  EXPECT_EQ(hoverText(), u"Kivo: not protected"_s);
  engine.setPhase(Phase::connecting);
  EXPECT_EQ(hoverText(), u"Kivo: working"_s);
  engine.setPhase(Phase::on);
  EXPECT_EQ(hoverText(), u"Kivo: protected, Berlin"_s);
  // A lost connection being brought back, through connecting and checking: traffic is held,
  // the icon is the one of work under way.
  engine.setRestoring(Phase::connecting);
  EXPECT_EQ(hoverText(), u"Kivo: reconnecting, traffic blocked"_s);
  EXPECT_TRUE(test::runUntil([&] { return test::shareNear(tray->icon(), gold) > 0.03; }));
  EXPECT_EQ(test::shareNear(tray->icon(), mint), 0);
  engine.setRestoring(Phase::checking);
  EXPECT_EQ(hoverText(), u"Kivo: reconnecting, traffic blocked"_s);
  engine.setPhase(Phase::on);
  EXPECT_EQ(hoverText(), u"Kivo: protected, Berlin"_s);
}

// Hiding to the tray (the tray button, Escape on Home) keeps the tunnel.
TEST_F(ShellOnDesktop, EscapeOnHomeHidesToTheTrayAndKeepsTheTunnel) {
  engine.setPhase(Phase::on);
  start(true);
  ASSERT_TRUE(test::runUntil([&] { return shown(); }));
  ASSERT_TRUE(test::runUntil([&] { return QApplication::activeWindow() == &window; }));
  test::pressKeys({u"Escape"_s});
  EXPECT_TRUE(test::runUntil([&] { return !shown(); }));
  EXPECT_EQ(engine.phase(), Phase::on);
  EXPECT_GT(test::shareNear(tray->icon(), mint), 0.1);
}

TEST_F(ShellOnDesktop, HiddenStartShowsTheStateIconOnly) {
  for (const Phase phase : {Phase::off, Phase::on}) {
    SCOPED_TRACE(int(phase));
    test::StageEngine staged;
    staged.setPhase(phase);
    HostWindow hidden;
    Shell hiddenShell(staged, hidden);
    QCoro::waitFor(hiddenShell.start(false));
    test::runFor(300ms);
    EXPECT_FALSE(hidden.isVisible());
    const QColor expected = phase == Phase::on ? mint : rose;
    EXPECT_TRUE(test::runUntil([&] { return test::shareNear(tray->icon(), expected) > 0.05; }));
  }
}

// Pressing on the strip at the top and moving moves the window with the pointer.
TEST_F(ShellOnDesktop, DraggingTheTopStripMovesTheWindow) {
  start(true);
  ASSERT_TRUE(test::runUntil([&] { return shown(); }));
  const QRect before = test::xWindowGeometry(window.winId());
  const auto pointerTo = [](QPoint at) {
    test::xTool(u"xdotool"_s, {u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
    test::runFor(30ms);
  };
  QPoint pointer = before.topLeft() + QPoint(200, 30);
  pointerTo(pointer);
  test::xTool(u"xdotool"_s, {u"mousedown"_s, u"1"_s});
  for (int step = 0; step < 5; ++step) pointerTo(pointer -= QPoint(20, 8));
  ASSERT_TRUE(test::runUntil([&] { return test::xWindowGeometry(window.winId()) != before; }));
  const QRect dragged = test::xWindowGeometry(window.winId());
  for (int step = 0; step < 5; ++step) pointerTo(pointer -= QPoint(10, 4));
  test::xTool(u"xdotool"_s, {u"mouseup"_s, u"1"_s});
  EXPECT_TRUE(test::runUntil([&] {
    return test::xWindowGeometry(window.winId()).topLeft() == dragged.topLeft() - QPoint(50, 20);
  })) << "at "
      << test::xWindowGeometry(window.winId()).x() << ","
      << test::xWindowGeometry(window.winId()).y();

  // Released: the pointer moves alone.
  pointerTo(pointer + QPoint(100, 100));
  test::runFor(100ms);
  EXPECT_EQ(test::xWindowGeometry(window.winId()).topLeft(), dragged.topLeft() - QPoint(50, 20));
}

// A change of the desktop's fonts reads the fonts again, ours with them.
TEST_F(ShellOnDesktop, FontChangeReloadsTheFonts) {
  start(true);
  QFontDatabase::removeAllApplicationFonts();
  // Space Grotesk is only ours (Inter is also the system's).
  ASSERT_FALSE(QFontDatabase::families().contains(u"SpaceGrotesk"_s));
  // What the toolkit sends every widget when the desktop's fonts change.
  QEvent change(QEvent::ApplicationFontChange);
  QCoreApplication::sendEvent(&window, &change);
  EXPECT_TRUE(QFontDatabase::families().contains(u"SpaceGrotesk"_s));
}

class ShellWithoutTray : public ShellOnDesktop {
 protected:
  ShellWithoutTray() { tray.reset(); }
};

// A session without a status area: a hidden start would leave nothing to click.
TEST_F(ShellWithoutTray, HiddenStartShowsTheWindowAndSaysWhy) {
  testing::internal::CaptureStderr();
  start(false);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(test::runUntil([&] { return shown(); }));
  EXPECT_EQ(said, "kivo: no system tray on this desktop, so the window is shown instead\n");
}

// Hiding to a tray that is not there would lose the window: it is minimised instead.
TEST_F(ShellWithoutTray, HidingMinimisesTheWindow) {
  start(true);
  ASSERT_TRUE(test::runUntil([&] { return shown(); }));
  callHook(onHide);
  EXPECT_TRUE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace kivo
