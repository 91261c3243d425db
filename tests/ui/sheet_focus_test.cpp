#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "data/locations.h"
#include "kit/icon_btn.h"
#include "kit/sheet_route.h"
#include "kit/text_field.h"
#include "screen_fixture.h"
#include "screens/home.h"
#include "screens/locations.h"
#include "screens/locations/location_row.h"
#include "screens/number/number_made.h"
#include "screens/pro_sheet.h"
#include "support/offer_engine.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;

// The window over an engine whose chosen place (Berlin) is locked, so that Home's button and
// the Locations screen open the Pro sheet; driven with real key events only.
class SheetFocusTest : public ScreenTest {
 protected:
  void openWindow() {
    window.reset();
    runFor(20ms);
    engine = std::make_unique<OfferEngine>();
    engine->setPlace(*findPlace(u"DE-Berlin"));
    window = std::make_unique<ScreenWindow>(*engine);
    ASSERT_TRUE(window->active());
  }

  static QWidget* focused() { return QApplication::focusWidget(); }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(focused() ? focused() : &window->app(), key, modifiers);
  }
  // Tabs until `target` holds the keyboard; false when it never does.
  bool tabTo(QWidget* target) {
    for (int i = 0; i < 100 && focused() != target; ++i) press(Qt::Key_Tab);
    return focused() == target;
  }
  // Lets transitions end and sheets' callers resume.
  void settle() {
    runUntil([&] { return !window->nav().transitioning(); });
    runFor(20ms);
  }
  bool inTop(const QWidget* widget) const {
    const QWidget* view = window->topView();
    return widget && (widget == view || view->isAncestorOf(widget));
  }
  // Only the top route takes input.
  bool onlyTopEnabled() const {
    Navigator& nav = window->nav();
    for (QWidget* child : nav.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const Route* route = nav.routeOf(child);
      if (route && route->view() == child && child->isEnabled() != (route == nav.top()))
        return false;
    }
    return true;
  }

  std::unique_ptr<OfferEngine> engine;
};

// With a sheet open, the screen (or sheet) under it takes no key: not Enter, Space, typing
// nor Tab. Escape closes the sheet alone and the keyboard goes back where it was.
TEST_F(SheetFocusTest, ASheetHoldsTheKeyboardAndGivesItBackWhereItWas) {
  struct Case {
    const char* name;
    // From Home, reaches the control that holds the keyboard when the sheet opens.
    std::function<QWidget*()> reach;
    std::function<void()> openSheet;
  };
  const auto homeButton = [&]() -> QWidget* {
    Tap* button = window->tapNamed("Unlock with Pro");
    return tabTo(button) ? button : nullptr;
  };
  const auto locations = [&]() -> Locations* {
    if (!window->tap("Choose a location")) return nullptr;
    settle();
    return window->shown<Locations>();
  };
  const std::vector<Case> cases{
      {"Space on Home's focused button", homeButton, [&] { press(Qt::Key_Space); }},
      {"Enter on Home's focused button", homeButton, [&] { press(Qt::Key_Return); }},
      {"Enter in the Locations search",
       [&]() -> QWidget* {
         Locations* screen = locations();
         if (!screen) return nullptr;
         QTest::keyClicks(focused(), "Berl");
         return screen->search();
       },
       [&] { press(Qt::Key_Return); }},
      {"Space on a focused locked row",
       [&]() -> QWidget* {
         Locations* screen = locations();
         if (!screen) return nullptr;
         for (LocationRow* row : screen->rows()) {
           if (row->place().id() == u"DE-Berlin") return tabTo(row) ? row : nullptr;
         }
         return nullptr;
       },
       [&] { press(Qt::Key_Space); }},
      {"the new number's sheet over the Pro sheet",
       [&]() -> QWidget* {
         if (!homeButton()) return nullptr;
         press(Qt::Key_Space);
         settle();
         auto* sheet = window->shown<ProSheet>();
         return sheet && tabTo(sheet->closeButton()) ? sheet->closeButton() : nullptr;
       },
       [&] { engine->makeNumber(); }},
  };

  for (const double slowdown : {0.0, 1.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (slowdown > 0 ? ", animated" : ""));
      Motions::setSlowdown(0);
      openWindow();
      QWidget* control = c.reach();
      ASSERT_NE(control, nullptr);
      ASSERT_EQ(focused(), control);
      auto* field = qobject_cast<QLineEdit*>(control);
      const QString text = field ? field->text() : QString();
      const int depth = window->nav().depth();

      Motions::setSlowdown(slowdown);
      c.openSheet();
      ASSERT_TRUE(runUntil([&] { return window->nav().depth() == depth + 1; }));
      EXPECT_NE(qobject_cast<SheetRoute*>(window->nav().top()), nullptr);
      EXPECT_TRUE(inTop(focused()));
      EXPECT_TRUE(onlyTopEnabled());

      // Keys for what lies under the sheet do nothing there.
      press(Qt::Key_Return);
      press(Qt::Key_Space);
      QTest::keyClicks(focused(), "x");
      runFor(30ms);
      EXPECT_EQ(window->nav().depth(), depth + 1);
      if (field) {
        EXPECT_EQ(field->text(), text);
      }

      // Tab goes round the sheet's controls: past the last one it comes back to the first.
      press(Qt::Key_Tab);
      QWidget* first = focused();
      ASSERT_TRUE(inTop(first));
      std::vector<QWidget*> visited{first};
      for (int i = 0; i < 30; ++i) {
        press(Qt::Key_Tab);
        ASSERT_TRUE(inTop(focused()));
        if (focused() == first) break;
        visited.push_back(focused());
      }
      EXPECT_EQ(focused(), first);
      EXPECT_GE(visited.size(), 2u);
      press(Qt::Key_Tab, Qt::ShiftModifier);
      EXPECT_EQ(focused(), visited.back());

      press(Qt::Key_Escape);
      settle();
      EXPECT_EQ(window->nav().depth(), depth);
      EXPECT_EQ(focused(), control);
      EXPECT_TRUE(onlyTopEnabled());
      if (field) {
        EXPECT_EQ(field->text(), text);
      }
    }
  }
}

// Back from the tray, the window's keyboard is where it was; only a window where nothing
// holds it gives it to the root, so that Escape works at once.
TEST_F(SheetFocusTest, AWindowShownAgainKeepsTheKeyboardWhereItWas) {
  Motions::setSlowdown(0);
  const std::vector<std::pair<const char*, std::function<QWidget*()>>> holders{
      {"nothing: the root", [&]() -> QWidget* { return &window->app(); }},
      {"Tab on Home's button",
       [&]() -> QWidget* {
         Tap* button = window->tapNamed("Unlock with Pro");
         return tabTo(button) ? button : nullptr;
       }},
      {"the Locations search",
       [&]() -> QWidget* {
         if (!window->tap("Choose a location")) return nullptr;
         settle();
         return window->shown<Locations>()->search();
       }},
  };
  for (const auto& [name, reach] : holders) {
    SCOPED_TRACE(name);
    openWindow();
    QWidget* holder = reach();
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(focused(), holder);
    QWidget* host = window->app().window();
    host->hide();
    runFor(20ms);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    // What the window gives the keyboard to as it becomes active.
    EXPECT_EQ(host->focusWidget(), holder);
  }
}

}  // namespace
}  // namespace kivo::test
