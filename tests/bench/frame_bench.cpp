// Prints what one frame costs while every control of the kit animates at once in a window
// of the client's size, and checks that the window schedules no timers once at rest.
//   build/tests/frame_bench            (offscreen)
//   xvfb-run -a build/tests/frame_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>

#include "engine/preview_engine.h"
#include "kit/big_button.h"
#include "kit/frame_ticker.h"
#include "kit/icon_btn.h"
#include "kit/keyed_switcher.h"
#include "kit/kv_switch.h"
#include "kit/navigator.h"
#include "kit/page_route.h"
#include "kit/screen_head.h"
#include "kit/struck.h"
#include "kit/tap.h"
#include "kit/text.h"
#include "support/built_assets.h"
#include "support/app_window.h"
#include "support/timer_events.h"
#include "theme/kv.h"
#include "ui/flag.h"
#include "ui/kivo_app.h"

using namespace kivo;

namespace {

void hover(QWidget& widget, bool in) {
  const QPointF centre = QRectF(widget.rect()).center();
  if (in) {
    QEnterEvent event(centre, centre, widget.mapToGlobal(centre));
    QApplication::sendEvent(&widget, &event);
  } else {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
  }
}

void press(QWidget& widget, bool down) {
  const QPointF centre = QRectF(widget.rect()).center();
  QMouseEvent event(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, centre,
                    widget.mapToGlobal(centre), Qt::LeftButton,
                    down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

// A screen holding one or more of every animated control, and a way to flip them all.
struct Screen {
  QWidget* page = nullptr;
  std::vector<IconBtn*> icons;
  std::vector<BigButton*> buttons;
  std::vector<KvSwitch*> switches;
  std::vector<Struck*> strikes;
  std::vector<Tap*> rows;
  KeyedSwitcher* line = nullptr;
  bool state = false;

  void flip() {
    state = !state;
    for (IconBtn* icon : icons) hover(*icon, state);
    for (BigButton* button : buttons) {
      button->set(
          state ? "Cancel" : "Connect", [] {}, !state, state ? Kv::rose : Kv::ink);
      hover(*button, state);
    }
    for (KvSwitch* toggle : switches) toggle->setValue(state);
    for (Struck* strike : strikes) strike->setStruck(state);
    for (Tap* row : rows) press(*row, state);
    line->setChild(state ? "on" : "off",
                   new Text(state ? "New York, United States" : "Your location",
                            Kv::body(14).withWeight(500).withColor(state ? Kv::mint : Kv::text)));
  }
};

Screen buildScreen() {
  Screen screen;
  screen.page = new QWidget;
  auto* column = new QVBoxLayout(screen.page);
  column->setContentsMargins(18, 14, 18, 18);
  column->addWidget(new ScreenHead("Everything moves"));
  auto* icons = new QHBoxLayout;
  for (const char* name : {"user", "gear", "tray", "copy", "eye"}) {
    screen.icons.push_back(new IconBtn(
        name, [] {}, name, false));
    icons->addWidget(screen.icons.back());
  }
  column->addLayout(icons);
  for (int i = 0; i < 3; ++i) {
    auto* strike = new Struck(new Text("203.0.113.54", Kv::disp(600, 21)), false);
    screen.strikes.push_back(strike);
    column->addWidget(strike, 0, Qt::AlignLeft);
  }
  screen.line = new KeyedSwitcher({KeyedSwitcher::Entry::slideUp, 0.5, Motions::medium()});
  screen.line->setChild("off", new Text("Your location", Kv::body(14)));
  column->addWidget(screen.line);
  for (int i = 0; i < 3; ++i) {
    auto* row = new Tap([] {},
                        [](QPainter& painter, const Tap& tap) {
                          painter.setBrush(tap.hovered() ? Kv::raised : Kv::card);
                          painter.setPen(Kv::line);
                          painter.drawRoundedRect(QRectF(tap.rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                                  14, 14);
                          Flag::paint(painter, "assets/flags/de.svg", QRectF(12, 10, 32, 24));
                        },
                        "Row");
    row->setFixedHeight(46);
    screen.rows.push_back(row);
    column->addWidget(row);
  }
  auto* toggles = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    screen.switches.push_back(new KvSwitch(false, [](bool) {}));
    toggles->addWidget(screen.switches.back());
  }
  column->addLayout(toggles);
  column->addStretch();
  for (int i = 0; i < 2; ++i) {
    screen.buttons.push_back(new BigButton(
        "Connect", [] {}, true, Kv::ink));
    column->addWidget(screen.buttons.back());
  }
  return screen;
}

}  // namespace

int main(int argc, char** argv) {
  test::preferDisplay();
  QApplication application(argc, argv);
  test::useBuiltAssets();

  PreviewEngine engine;
  kivo::test::AppWindow window(engine);
  KivoApp* app = &window.app();
  Screen screen = buildScreen();
  app->navigator()->push(slide(screen.page), false);
  window.show();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) QApplication::processEvents();

  // 1. Frames as the event loop runs them: flip every control every 420 ms for 3 seconds,
  // counting frames with a ticker on the same driver and the process's CPU time.
  int frames = 0;
  FrameTicker counter([&](std::chrono::milliseconds) { ++frames; });
  QTimer flipper;
  flipper.setInterval(420);
  QObject::connect(&flipper, &QTimer::timeout, [&] { screen.flip(); });
  screen.flip();
  flipper.start();
  counter.start();
  const std::clock_t cpuStart = std::clock();
  QElapsedTimer wall;
  wall.start();
  while (wall.elapsed() < 3000) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  counter.stop();
  flipper.stop();
  std::printf("platform %s, window 416 x 676\n", qPrintable(QGuiApplication::platformName()));
  std::printf("animating: %d frames in %lld ms, %.2f ms CPU per frame (%.0f %% of one core)\n",
              frames, static_cast<long long>(wall.elapsed()), cpuMs / std::max(frames, 1),
              100.0 * cpuMs / double(wall.elapsed()));

  // 2. The cost of painting one whole frame mid-animation, the worst case of a frame.
  screen.flip();
  QImage target(window.size() * window.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  constexpr int paints = 200;
  QElapsedTimer paint;
  paint.start();
  for (int i = 0; i < paints; ++i) {
    target.fill(Qt::transparent);
    window.render(&target);
    QApplication::processEvents();  // let the animations step between frames
  }
  std::printf("full repaint of the window while animating: %.2f ms per frame\n",
              double(paint.nsecsElapsed()) / 1e6 / paints);

  // 3. At rest nothing runs: no timer fires anywhere in the application.
  QElapsedTimer rest;
  rest.start();
  while (rest.elapsed() < 1000) QApplication::processEvents();
  const int timers = kivo::test::TimerEvents::whileIdle(std::chrono::milliseconds(2000));
  std::printf("at rest: %d timer events in 2000 ms (%s)\n", timers, timers == 0 ? "ok" : "FAILED");
  return timers == 0 ? 0 : 1;
}
