#pragma once

#include <QApplication>
#include <QTest>
#include <memory>

#include "globe/globe.h"
#include "globe/globe_state.h"
#include "kit/navigator.h"
#include "kit/route.h"
#include "kit/tap.h"
#include "screens/home.h"
#include "screens/kivo_app.h"
#include "screens/pro_sheet.h"
#include "support/app_window.h"
#include "support/event_loop.h"
#include "ui_fixture.h"

namespace kivo::test {

// The client's window around `engine`, shown and active, with animations off: screens are
// reached through Home's buttons and driven with the mouse and the keyboard.
class ScreenWindow {
 public:
  explicit ScreenWindow(Engine& engine) : _window(std::make_unique<AppWindow>(engine)) {
    _window->show();
    _window->activateWindow();
    _active = QTest::qWaitForWindowActive(_window.get());
    // The globe makes the earth's OpenGL once, after its first frame: let that heavy step
    // pass before a test measures anything on the event loop.
    if (auto* home = app().findChild<Home*>())
      runUntil([home] { return !home->globe()->state().earthPending(); }, std::chrono::seconds(5));
  }

  bool active() const { return _active; }
  KivoApp& app() const { return _window->app(); }
  Navigator& nav() const { return *app().navigator(); }
  QWidget* topView() const { return nav().top() ? nav().top()->view() : nullptr; }

  // The T shown by the top route (its view, or inside it).
  template <typename T>
  T* shown() const {
    QWidget* view = topView();
    if (!view) return nullptr;
    if (auto* self = qobject_cast<T*>(view)) return self;
    return view->findChild<T*>();
  }

  // The pressable control with this accessible label on the top route.
  Tap* tapNamed(const QString& label) const {
    for (Tap* tap : topView()->findChildren<Tap*>()) {
      if (tap->accessibleName() == label && tap->isVisible()) return tap;
    }
    return nullptr;
  }

  // Clicks it with the mouse; false when there is none.
  bool tap(const QString& label) const {
    Tap* found = tapNamed(label);
    if (!found) return false;
    QTest::mouseClick(found, Qt::LeftButton);
    return true;
  }

  // A key press and release as the keyboard sends them to the focused widget.
  void key(Qt::Key key) const {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &app();
    QTest::keyClick(target, key);
  }

 private:
  std::unique_ptr<AppWindow> _window;
  bool _active = false;
};

// Screens in a window whose Pro sheet polls quickly. The window closes before the engines of
// the test that drives it.
class ScreenTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ProSheet::setPollInterval(20);
  }
  void TearDown() override {
    // Callers of closed sheets learn of it on the next turn of the loop, while engines live.
    window.reset();
    runFor(std::chrono::milliseconds(20));
    ProSheet::setPollInterval(ProSheet::pollMs);
    UiTest::TearDown();
  }

  std::unique_ptr<ScreenWindow> window;
};

}  // namespace kivo::test
