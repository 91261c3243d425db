/*
 * Takes the client's window through a table of scenes, each with its own scripted engine, and
 * saves what the app shows. The engine gets its whole state before the window is built, so the
 * window opens in that state; pointer states come after it is shown. A last pair of pictures runs
 * at normal speed on one window and changes the engine live, to catch motion part of the way.
 */
#include "gallery/home_pictures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <functional>

#include "data/locations.h"
#include "engine/engine_core.h"
#include "gallery/capture.h"
#include "gallery/states.h"
#include "kit/icon_btn.h"
#include "kit/motion.h"
#include "screens/home.h"
#include "screens/home/location_card.h"
#include "screens/kivo_app.h"
#include "support/app_window.h"
#include "support/script_engine.h"

namespace kivo::gallery {

namespace {

const Seen lyon{QStringLiteral("203.0.113.54"), QStringLiteral("Lyon, France"), 45.76, 4.84};

// One picture: the engine's state, and pointer states once shown.
struct Scene {
  const char* name;
  Phase phase = Phase::off;
  int checks = 0;
  // Decides how the phase reaches the engine: through setRestoring when true, through setPhase
  // when false.
  bool restoring = false;
  QString message = {};
  const char* place = "US-New York";
  bool pro = false;
  // Runs once the window has settled, since it needs the Home that the window built.
  std::function<void(Home&)> touch = {};
};

}  // namespace

bool saveHomePictures(const QString& folder) {
  Motions::setSlowdown(0);
  // Dereferenced unchecked, so the catalogue must hold this place; the same goes for each scene's
  // `place`.
  const Place tokyo = *findPlace(u"JP-Tokyo");
  const QString failed =
      QStringLiteral("The tunnel started but your address did not change, so it was stopped.");
  // A scene names only what differs from the defaults in Scene. The names must follow the order of
  // the fields there, or the list does not compile.
  const std::vector<Scene> scenes{
      {.name = "home_off"},
      {.name = "home_connecting", .phase = Phase::connecting},
      {.name = "home_checking_one", .phase = Phase::checking, .checks = 1},
      {.name = "home_checking_two", .phase = Phase::checking, .checks = 2},
      {.name = "home_on", .phase = Phase::on, .checks = 3},
      {.name = "home_disconnecting", .phase = Phase::disconnecting, .checks = 3},
      {.name = "home_failed", .message = failed},
      {.name = "home_restoring",
       .phase = Phase::connecting,
       .restoring = true,
       .message = QStringLiteral("The tunnel dropped. Nothing leaves until it is back.")},
      {.name = "home_restoring_checking",
       .phase = Phase::checking,
       .checks = 1,
       .restoring = true,
       .message = QStringLiteral("The tunnel dropped. Nothing leaves until it is back.")},
      {.name = "home_held_long",
       .phase = Phase::connecting,
       .restoring = true,
       .message = stillHeldMessage()},
      {.name = "home_locked", .place = "JP-Tokyo"},
      {.name = "home_pro", .phase = Phase::on, .checks = 3, .place = "JP-Tokyo", .pro = true},
      {.name = "home_hover",
       .touch =
           [](Home& home) {
             hover(*home.card());
             hover(*home.accountButton());
             // The tip appears only after its delay, so the wait runs 120 ms past it.
             settle(IconBtn::tipDelayMs + 120);
           }},
  };
  bool ok = true;
  for (const Scene& scene : scenes) {
    // A new engine and window per scene, so no message, plan or hover carries over into the next
    // picture.
    test::ScriptEngine engine;
    engine.setSeen(lyon);
    engine.setPlace(*findPlace(QString::fromLatin1(scene.place)));
    engine.setPro(scene.pro);
    if (scene.restoring) {
      engine.setRestoring(scene.phase);
    } else {
      engine.setPhase(scene.phase);
    }
    engine.setChecks(scene.checks);
    if (!scene.message.isEmpty()) engine.setMessage(scene.message);
    test::AppWindow window(engine);
    window.move(40, 40);
    window.show();
    settle(300);
    Home* home = window.app().findChild<Home*>();
    if (scene.touch && home) scene.touch(*home);
    settle(80);
    ok &= save(window.app().grab(), folder + "/" + scene.name + ".png");
    // Made a std::string so that the text is compared; two plain char pointers would be compared
    // by address.
    if (scene.name == std::string("home_on") && QGuiApplication::platformName() == "xcb")
      ok &= save(window.screen()->grabWindow(0, 0, 0, 496, 756), folder + "/home_on_screen.png");
  }

  // Connecting as it happens: the globe on its way to the place, the pill and chips moving.
  Motions::setSlowdown(1);
  // With motion on, the waits below pick the moment of each picture: 900 ms into connecting, then
  // 200 ms after the first check.
  test::ScriptEngine engine;
  engine.setSeen(lyon);
  engine.setPlace(tokyo);
  test::AppWindow window(engine);
  window.move(40, 40);
  window.show();
  settle(600);
  engine.setPro(true);
  engine.setPhase(Phase::connecting);
  settle(900);
  ok &= save(window.app().grab(), folder + "/home_connecting_flight.png");
  engine.setPhase(Phase::checking);
  engine.setChecks(1);
  settle(200);
  ok &= save(window.app().grab(), folder + "/home_checking_moving.png");
  // The slowdown is shared by the whole program, so it is put back before other pictures are
  // taken.
  Motions::setSlowdown(0);
  return ok;
}

}  // namespace kivo::gallery
