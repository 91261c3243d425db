// Prints what one frame costs while every control of the kit animates at once in a window
// of the client's size, then with the Pro sheet's strip and spinner running, with the
// Locations list gliding, and with Home connecting (the globe flying, pill and checks
// moving), and checks that the window schedules no timers once at rest. Last, what a shown
// Home costs at rest, where only the globe's own frames run.
//   build/tests/frame_bench            (offscreen)
//   xvfb-run -a build/tests/frame_bench
#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>
#include <functional>

#include "engine/preview_engine.h"
#include "globe/globe_assets.h"
#include "kit/big_button.h"
#include "kit/flag.h"
#include "kit/frame_ticker.h"
#include "kit/icon_btn.h"
#include "kit/keyed_switcher.h"
#include "kit/kv_switch.h"
#include "kit/navigator.h"
#include "kit/page_route.h"
#include "kit/screen_head.h"
#include "kit/scroll_area.h"
#include "kit/struck.h"
#include "kit/tap.h"
#include "kit/text.h"
#include "screens/home.h"
#include "screens/kivo_app.h"
#include "screens/locations.h"
#include "screens/pro_sheet.h"
#include "support/app_window.h"
#include "support/built_assets.h"
#include "support/offer_engine.h"
#include "support/timer_events.h"
#include "theme/kv.h"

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

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs the event loop for `ms`, sleeping while nothing happens.
void runEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct FrameCost {
  int frames = 0;
  double cpuPerFrame = 0;
  double processCpuPerFrame = 0;  // with the renderer's threads (software OpenGL)
};

// Frames as the event loop runs them for `ms`, with `step` every 400 ms, and the main
// thread's CPU time for each.
FrameCost measureFrames(int ms, const std::function<void()>& step) {
  FrameCost cost;
  FrameTicker counter([&](std::chrono::milliseconds) { ++cost.frames; });
  QTimer stepper;
  stepper.setInterval(400);
  if (step) {
    QObject::connect(&stepper, &QTimer::timeout, step);
    step();
    stepper.start();
  }
  counter.start();
  const double cpu = threadCpuMs();
  const std::clock_t process = std::clock();
  runEvents(ms);
  const double spent = threadCpuMs() - cpu;
  const double processSpent = 1000.0 * double(std::clock() - process) / CLOCKS_PER_SEC;
  counter.stop();
  stepper.stop();
  cost.cpuPerFrame = spent / std::max(cost.frames, 1);
  cost.processCpuPerFrame = processSpent / std::max(cost.frames, 1);
  return cost;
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

  // 4. The screens: the Pro sheet with its strip and spinner running, then the Locations list
  // gliding up and down, then everything closed again.
  window.hide();
  test::OfferEngine shop;
  kivo::test::AppWindow shopWindow(shop);
  shopWindow.show();
  runEvents(300);
  Navigator& nav = *shopWindow.app().navigator();
  auto* locations = new Locations(shop);
  nav.push(slide(locations));
  runEvents(600);
  showPro(&nav, shop);
  runEvents(600);
  auto* sheet = nav.top()->view()->findChild<ProSheet*>();
  press(*sheet->buyButton(), true);
  press(*sheet->buyButton(), false);  // waiting: the spinner turns too
  runEvents(300);
  const FrameCost offer = measureFrames(3000, {});
  std::printf("Pro sheet, strip and spinner: %d frames, %.2f ms main-thread CPU per frame\n",
              offer.frames, offer.cpuPerFrame);

  nav.pop();
  runEvents(600);
  bool down = true;
  const FrameCost scrolling = measureFrames(3000, [&] {
    locations->list()->glideBy(down ? 900 : -900);
    down = !down;
  });
  std::printf("Locations gliding (70 rows): %d frames, %.2f ms main-thread CPU per frame\n",
              scrolling.frames, scrolling.cpuPerFrame);

  runEvents(1000);
  const int closedTimers = kivo::test::TimerEvents::whileIdle(std::chrono::milliseconds(2000));
  std::printf("sheet closed, Locations at rest: %d timer events in 2000 ms (%s)\n", closedTimers,
              closedTimers == 0 ? "ok" : "FAILED");

  // 5. Home over the preview engine with the earth's textures and shader, as the client opens.
  shopWindow.hide();
  QCoro::waitFor(GlobeAssets::load());
  PreviewEngine preview;
  kivo::test::AppWindow homeWindow(preview);
  homeWindow.show();
  runEvents(1500);  // the earth is made after the first frame, then fades in
  auto* home = homeWindow.app().findChild<Home*>();
  preview.connect();
  // Connecting and checking: 2.3 s of flight and pill, then the three checks ticking.
  const FrameCost connecting = measureFrames(3500, {});
  std::printf(
      "Home connecting (globe flying, pill and checks): %d frames, %.2f ms main-thread "
      "CPU per frame (goal under 4), %.2f ms with every thread\n",
      connecting.frames, connecting.cpuPerFrame, connecting.processCpuPerFrame);
  runEvents(1500);

  // 6. Home shown at rest, protected: the globe's own slow frames are all that runs.
  const auto idleCost = [&](const char* what) {
    kivo::test::TimerEvents events;
    const double cpu = threadCpuMs();
    runEvents(5000);
    const double spent = threadCpuMs() - cpu;
    std::printf("%s: %.1f ms main-thread CPU per second, %.1f timer events per second\n", what,
                spent / 5, events.count() / 5.0);
  };
  idleCost("Home shown at rest, protected");
  preview.disconnect();
  runEvents(2500);
  idleCost("Home shown at rest, not protected");
  // Under a pushed screen Home and its globe cost nothing.
  homeWindow.app().navigator()->push(slide(new QWidget), false);
  runEvents(1000);
  const int coveredTimers = kivo::test::TimerEvents::whileIdle(std::chrono::milliseconds(2000));
  std::printf("Home covered by a screen: %d timer events in 2000 ms (%s)\n", coveredTimers,
              coveredTimers == 0 ? "ok" : "FAILED");
  const bool homeAtRest = home && home->button()->label() == QStringLiteral("Connect");
  return timers == 0 && closedTimers == 0 && coveredTimers == 0 && homeAtRest ? 0 : 1;
}
