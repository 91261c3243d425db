// Renders the globe in its typical states to PNG files, for people to look at. The earth
// needs OpenGL, so run it under a display:
//   xvfb-run -a build/tests/kivo_globe_pictures [folder]
#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <cstdio>

#include "data/locations.h"
#include "globe/globe_assets.h"
#include "globe/globe_state.h"
#include "globe/sun.h"
#include "support/built_assets.h"
#include "support/stage_engine.h"
#include "theme/kv.h"

using namespace kivo;

namespace {

// In logical pixels; picture() renders at twice this size.
const QSize canvas(416, 520);

// Lets the eased zoom and tone arrive.
void settle(GlobeState& state) {
  // The clock is passed in, from 0.1 to 6.0 in sixty steps, so the easing runs to its end without
  // any real waiting.
  for (int i = 1; i <= 60; ++i) state.frame(i * 0.1);
}

// Painting stays in logical coordinates while the ratio of 2 turns 416 x 520 into 832 x 1040
// pixels. The sun and both times are set by hand on the built painter, so a picture does not
// depend on when it is made.
QImage picture(GlobeState& state, const QDateTime& moment, double time) {
  GlobePainter painter = state.build();
  painter.sun = sunAt(moment);
  painter.time = painter.ringTime = time;
  QImage image(canvas * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Kv::bg);
  QPainter paint(&image);
  painter.paint(paint, canvas);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("globe");
  QDir().mkpath(folder);
  test::useBuiltAssets();
  GlobeAssets assets;
  QCoro::waitFor(assets.fill());
  // Left unfilled on purpose: the plain-disc scenes show the globe without loaded assets.
  GlobeAssets plain;

  const Place tokyo = *findPlace(u"JP-Tokyo");
  const Seen berlin{QStringLiteral("192.0.2.7"), QStringLiteral("Berlin, Germany"), 52.52, 13.40};
  const QDateTime noon(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
  const QDateTime tokyoDusk(QDate(2026, 12, 15), QTime(7, 45), Qt::UTC);  // 16:45 in Tokyo

  struct Scene {
    const char* name;
    // A reference, so scenes share the filled or the plain assets, which must outlive the table.
    GlobeAssets& assets;
    Phase phase;
    QDateTime moment;
    double flight;  // below 0: no flight
  };
  const Scene scenes[] = {
      {"off-berlin-noon", assets, Phase::off, noon, -1},
      {"on-tokyo-dusk", assets, Phase::on, tokyoDusk, -1},
      {"connecting-mid-flight", assets, Phase::connecting, noon, 0.5},
      {"checking-tokyo-dusk", assets, Phase::checking, tokyoDusk, -1},
      {"plain-disc-off", plain, Phase::off, noon, -1},
      {"plain-disc-on", plain, Phase::on, noon, -1},
  };
  int failures = 0;
  for (const Scene& scene : scenes) {
    test::StageEngine engine;
    engine.setSeen(berlin);
    engine.setPlace(tokyo);
    // The place and the address seen are set before the state is built, the phase after it, so the
    // state meets the phase as a change. settle() then lets that change play out.
    GlobeState state(engine, scene.assets, {});
    state.makeEarth();
    engine.setPhase(scene.phase);
    settle(state);
    // A scene at -1 is put at 1, the end of the flight; 0.5 holds it half-way.
    state.seekFlight(scene.flight < 0 ? 1 : scene.flight);
    const QString path = folder + QLatin1Char('/') + QLatin1String(scene.name) + ".png";
    const bool saved = picture(state, scene.moment, 1.3).save(path);
    failures += saved ? 0 : 1;
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  }
  return failures == 0 ? 0 : 1;
}
