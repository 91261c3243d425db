// Prints what the globe costs: the main thread's time for one frame with the shader and
// with the plain disc, and the CPU that a shown, idle home screen uses per second, and
// then hidden. Needs a display for the shader:
//   xvfb-run -a build/tests/globe_bench
#include <qcoro/qcorotask.h>
#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "data/locations.h"
#include "engine/preview_engine.h"
#include "globe/globe.h"
#include "globe/globe_assets.h"
#include "globe/globe_renderer.h"
#include "globe/globe_state.h"
#include "support/app_window.h"
#include "support/built_assets.h"
#include "support/stage_engine.h"

using namespace kivo;

namespace {

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// CPU of every thread of the process, the GL driver's included.
double processCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the event loop for `ms`, sleeping while nothing happens.
void runEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Counts the paints a widget gets.
struct PaintCounter : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

struct FrameCost {
  double wallMs;
  double threadMs;
};

// Repaints a shown globe of the home screen's size, one frame after another, at rest or
// flying from Berlin to Tokyo.
FrameCost frameCost(GlobeAssets& assets, int frames, bool flying) {
  test::StageEngine engine;
  engine.setSeen({{}, {}, 52.52, 13.40});
  engine.setPlace(*findPlace(u"JP-Tokyo"));
  QWidget window;
  window.resize(398, 658);
  auto* globe = new Globe(engine, assets, &window);
  globe->resize(window.size());
  window.show();
  runEvents(200);
  globe->state().stopFrames();  // only the frames asked for here
  globe->repaint();             // the first frame builds the shader
  if (flying) engine.setPhase(Phase::connecting);
  QElapsedTimer wall;
  wall.start();
  const double cpu = threadCpuMs();
  for (int i = 0; i < frames; ++i) {
    if (flying) globe->state().seekFlight(double(i) / frames);
    globe->state().frame(i / 60.0);
    globe->repaint();
  }
  return {double(wall.nsecsElapsed()) / 1e6 / frames, (threadCpuMs() - cpu) / frames};
}

// The earth's pass alone, without the window, the view moving every frame and frames a
// sixtieth of a second apart. Only the time inside the draw counts.
FrameCost earthCost(GlobeAssets& assets, int frames) {
  auto renderer = GlobeRenderer::make(assets);
  if (!renderer) return {-1, -1};
  const QSizeF canvas(398, 658);
  QImage target(canvas.toSize(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  GlobePainter globe;
  double wallMs = 0;
  double cpuMs = 0;
  for (int i = 0; i < frames; ++i) {
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    globe.center = V3::at(10, i);
    renderer->draw(painter, globe.uniforms(canvas), canvas);
    wallMs += double(wall.nsecsElapsed()) / 1e6;
    cpuMs += threadCpuMs() - cpu;
    QThread::usleep(16'667 - std::min<long long>(wall.nsecsElapsed() / 1000, 16'667));
  }
  return {wallMs / frames, cpuMs / frames};
}

}  // namespace

int main(int argc, char** argv) {
  test::preferDisplay();
  QApplication application(argc, argv);
  test::useBuiltAssets();
  QElapsedTimer loading;
  loading.start();
  QCoro::waitFor(GlobeAssets::load());
  const double loadMs = double(loading.nsecsElapsed()) / 1e6;
  GlobeAssets& assets = GlobeAssets::shared();
  GlobeAssets plain;
  constexpr int frames = 300;

  std::printf("platform %s, globe 398 x 658, %d frames each\n",
              qPrintable(QGuiApplication::platformName()), frames);
  std::printf("loading the assets at start: %.1f ms\n", loadMs);
  loading.restart();
  const bool shader = GlobeRenderer::make(assets) != nullptr;
  std::printf("making the renderer (context, shader, textures): %.1f ms\n",
              double(loading.nsecsElapsed()) / 1e6);
  if (shader) {
    const FrameCost earth = earthCost(assets, frames);
    std::printf(
        "earth pass alone (render, read back, draw): %.2f ms wall, %.2f ms main-thread CPU\n",
        earth.wallMs, earth.threadMs);
    for (bool flying : {false, true}) {
      const FrameCost gpu = frameCost(assets, frames, flying);
      std::printf("frame with the shader, %s: %.2f ms wall, %.2f ms main-thread CPU\n",
                  flying ? "flying " : "at rest", gpu.wallMs, gpu.threadMs);
    }
  } else {
    std::printf("frame with the shader: no OpenGL here\n");
  }
  const FrameCost disc = frameCost(plain, frames, true);
  std::printf("frame with the plain disc, flying: %.2f ms wall, %.2f ms main-thread CPU\n",
              disc.wallMs, disc.threadMs);

  // The home screen as it opens, left alone: the globe turns, nothing else moves.
  PreviewEngine engine;
  test::AppWindow window(engine);
  auto* globe = window.findChild<Globe*>();
  PaintCounter paints;
  globe->installEventFilter(&paints);
  window.show();
  runEvents(500);
  const auto idle = [&](const char* name, int ms) {
    paints.count = 0;
    const double process = processCpuMs();
    const double thread = threadCpuMs();
    runEvents(ms);
    const double seconds = ms / 1000.0;
    std::printf("%s: %.1f frames/s, CPU %.1f ms/s (main thread %.1f ms/s)\n", name,
                paints.count / seconds, (processCpuMs() - process) / seconds,
                (threadCpuMs() - thread) / seconds);
    return paints.count;
  };
  idle("home shown, idle", 3000);
  window.hide();
  const int hiddenFrames = idle("home hidden", 2000);
  return hiddenFrames == 0 ? 0 : 1;
}
