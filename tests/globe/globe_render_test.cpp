#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QtMath>
#include <algorithm>
#include <vector>

#include "globe/globe.h"
#include "globe/globe_assets.h"
#include "globe/globe_painter.h"
#include "globe/globe_program.h"
#include "globe/globe_renderer.h"
#include "globe/globe_state.h"
#include "globe/sun.h"
#include "support/event_loop.h"
#include "support/stage_engine.h"
#include "support/test_files.h"
#include "theme/asset_folder.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

const QSizeF canvas(400, 400);

GlobeAssets* loadBuilt() {
  AssetFolder::setRoot(QStringLiteral(KIVO_DIST_DIR "/data"));
  auto* loaded = new GlobeAssets;
  QCoro::waitFor(loaded->fill());
  AssetFolder::setRoot({});
  return loaded;
}

// The built assets, loaded once for all the tests of this program and, like the client's,
// kept to the end of the process: GPU objects must not outlive the application object.
GlobeAssets& builtAssets() {
  static GlobeAssets* assets = loadBuilt();
  return *assets;
}

// The decoded images alone, never uploaded.
const GlobeAssets& decodedAssets() {
  static const GlobeAssets* assets = loadBuilt();
  return *assets;
}

// The earth alone, as the shader draws it for the view and the sun, on a see-through canvas.
class GlobeRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(builtAssets().complete());
    renderer = GlobeRenderer::make(builtAssets());
    ASSERT_NE(renderer, nullptr) << "no OpenGL 3.3 on this display, or the shader did not build";
  }

  QImage earth(const V3& center, const V3& sun, Phase phase = Phase::off) {
    painter.center = center;
    painter.sun = sun;
    painter.phase = phase;
    QImage image(canvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter paint(&image);
    EXPECT_TRUE(renderer->draw(paint, painter.uniforms(canvas), canvas));
    return image;
  }

  // Where a place appears on the canvas, from the view's right, up and forward vectors.
  QPoint onCanvas(double lat, double lon) const {
    const GlobeUniforms u = painter.uniforms(canvas);
    const V3 p = V3::at(lat, lon);
    const V3 right{u[2], u[3], u[4]};
    const V3 up{u[5], u[6], u[7]};
    EXPECT_GT(p.dot(painter.center), 0.3) << "not on the visible side";
    const double r = u[14];
    return QPoint(qRound(canvas.width() / 2 + r * p.dot(right)),
                  qRound(canvas.height() / 2 - r * p.dot(up)));
  }

  std::unique_ptr<GlobeRenderer> renderer;
  GlobePainter painter;
};

bool isWater(const QColor& c) {
  return c.blue() > c.red() + 20 && c.blue() > c.green();
}
bool isGreen(const QColor& c) {
  return c.green() > c.blue() && c.green() >= c.red();
}
bool isSand(const QColor& c) {
  return c.red() > c.blue() + 30 && c.red() > 120;
}
int brightness(const QColor& c) {
  return c.red() + c.green() + c.blue();
}

TEST_F(GlobeRenderTest, PlacesSitWhereTheViewPutsThem) {
  struct View {
    const char* name;
    V3 center;
  };
  struct Spot {
    const char* name;
    double lat, lon;
    bool (*test)(const QColor&);
  };
  const View views[] = {{"null island", V3::at(0, 0)},
                        {"Berlin", V3::at(52.52, 13.40)},
                        {"Tokyo", V3::at(35.68, 139.69)}};
  const Spot spots[] = {{"Congo", -1, 22, isGreen},
                        {"Atlantic", -5, -20, isWater},
                        {"Sahara", 24, 10, isSand},
                        {"South Atlantic", -30, -5, isWater},
                        {"Australia desert", -25, 130, isSand},
                        {"Pacific", 20, 170, isWater},
                        {"Siberia", 62, 100, isGreen},
                        {"Arabia", 22, 47, isSand}};
  for (const View& view : views) {
    const QImage image = earth(view.center, view.center);  // sun overhead
    for (const Spot& spot : spots) {
      if (V3::at(spot.lat, spot.lon).dot(view.center) < 0.5) continue;
      SCOPED_TRACE(testing::Message() << view.name << ": " << spot.name);
      const QColor colour = image.pixelColor(onCanvas(spot.lat, spot.lon));
      EXPECT_TRUE(spot.test(colour)) << colour.name().toStdString();
    }
  }
}

TEST_F(GlobeRenderTest, TheSideFacingTheSunIsInDaylight) {
  const V3 center = V3::at(0, 0);
  const QPoint east = onCanvas(5, 55);   // the Indian Ocean, right of the middle
  const QPoint west = onCanvas(5, -55);  // the Atlantic, left of the middle
  const QImage sunEast = earth(center, V3::at(0, 90));
  const QImage sunWest = earth(center, V3::at(0, -90));
  EXPECT_GT(brightness(sunEast.pixelColor(east)), 4 * brightness(sunWest.pixelColor(east)));
  EXPECT_GT(brightness(sunWest.pixelColor(west)), 4 * brightness(sunEast.pixelColor(west)));
}

TEST_F(GlobeRenderTest, CitiesLightTheNightSide) {
  // Japan at night, the sun over the Atlantic: the lights of Tokyo show.
  const QImage night = earth(V3::at(35.68, 139.69), V3::at(0, -40));
  int lit = 0;
  const QPoint tokyo = onCanvas(35.68, 139.69);
  for (int dx = -4; dx <= 4; ++dx)
    for (int dy = -4; dy <= 4; ++dy) {
      const QColor c = night.pixelColor(tokyo + QPoint(dx, dy));
      lit += c.red() > 90 && c.red() > c.blue() ? 1 : 0;
    }
  EXPECT_GT(lit, 3);
  // The dark ocean beside it stays dark.
  EXPECT_LT(brightness(night.pixelColor(onCanvas(30, 160))), 60);
}

TEST_F(GlobeRenderTest, OnlyTheGlobeAndItsAirAreDrawn) {
  const QImage image = earth(V3::at(0, 0), V3::at(0, 0));
  const double r = GlobePainter::baseRadius(canvas);
  const QPoint c(200, 200);
  EXPECT_EQ(image.pixelColor(c + QPoint(0, r * 0.9)).alpha(), 255);
  EXPECT_GT(image.pixelColor(c + QPoint(r * 1.02, 0)).alpha(), 0);  // the air past the rim
  EXPECT_EQ(image.pixelColor(c + QPoint(r * 1.12, 0)).alpha(), 0);
  EXPECT_EQ(image.pixelColor(QPoint(2, 2)).alpha(), 0);
}

TEST_F(GlobeRenderTest, ProtectionBrightensTheRim) {
  const double r = GlobePainter::baseRadius(canvas);
  const QPoint rim(200 + qRound(r * 1.02), 200);
  const int plain = earth(V3::at(0, 0), V3::at(0, 60)).pixelColor(rim).alpha();
  const int emphasised = earth(V3::at(0, 0), V3::at(0, 60), Phase::on).pixelColor(rim).alpha();
  EXPECT_GT(emphasised, plain);
}

// The program is made on the first request, once; the images are let go once on the GPU.
TEST(GlobeProgramTest, TheProgramIsMadeOnRequestAndTheImagesFreed) {
  GlobeAssets& assets = *loadBuilt();
  EXPECT_EQ(assets.day.size(), QSize(2048, 1024));
  EXPECT_EQ(assets.data.size(), assets.day.size());
  EXPECT_FALSE(assets.programTried());
  const std::shared_ptr<GlobeProgram> program = assets.program();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(assets.program(), program);
  EXPECT_TRUE(assets.day.isNull());
  EXPECT_TRUE(assets.data.isNull());
  EXPECT_TRUE(assets.complete());
  EXPECT_NE(GlobeRenderer::make(assets), nullptr);
}

TEST(GlobeProgramTest, AShaderThatDoesNotBuildLeavesTheSlotEmpty) {
  const GlobeAssets& assets = decodedAssets();
  EXPECT_EQ(
      GlobeProgram::compile("#version 330 core\nthis is not a shader\n", assets.day, assets.data),
      nullptr);
  EXPECT_EQ(GlobeProgram::compile({}, assets.day, assets.data), nullptr);
  EXPECT_NE(GlobeProgram::compile(test::readFile(KIVO_DIST_DIR "/data/shaders/globe.frag"),
                                  assets.day, assets.data),
            nullptr);
}

// Day and data there, the program's file missing: the globe is the plain disc.
TEST(GlobeProgramTest, WithoutTheProgramTheGlobeIsTheDisc) {
  GlobeAssets partial;
  partial.day = decodedAssets().day;
  partial.data = decodedAssets().data;
  test::StageEngine engine;
  Globe globe(engine, partial);
  globe.resize(400, 400);
  globe.state().makeEarth();
  EXPECT_EQ(globe.state().build().shader, nullptr);
  const QImage picture = globe.grab().toImage();
  const QColor light = picture.pixelColor(200 - 48, 200 - 48);  // the disc's light spot
  EXPECT_NEAR(light.green(), 0x41, 3);
  EXPECT_NEAR(light.blue(), 0x3F, 3);
}

// A globe that is never shown makes no OpenGL, though it is painted into a picture.
TEST(GlobeWindowTest, AGlobeNeverShownMakesNoOpenGl) {
  GlobeAssets& assets = *loadBuilt();
  test::StageEngine engine;
  QWidget window;
  window.resize(416, 520);
  auto* globe = new Globe(engine, assets, &window);
  globe->resize(window.size());
  globe->grab();
  test::runFor(200ms);
  EXPECT_FALSE(assets.programTried());
  EXPECT_FALSE(assets.day.isNull());
}

// A globe in a real window: its first frame shows the plain disc, then the earth is made and
// fades in over it; frames while it is on screen, none while hidden.
TEST(GlobeWindowTest, TheEarthFadesInAndFramesRunOnlyWhileShown) {
  test::StageEngine engine;
  // Facing the point under the sun, the disc is daylit at any hour the test runs.
  const V3 sun = sunNow();
  engine.setSeen(Seen{{}, {}, qRadiansToDegrees(sun.lat()), qRadiansToDegrees(sun.lon())});
  QWidget window;
  window.resize(416, 520);
  auto* globe = new Globe(engine, builtAssets(), &window);
  globe->resize(window.size());
  struct Counter : QObject {
    GlobeState& state;
    int count = 0;
    std::vector<double> opacities;  // of the earth at each paint after it was made
    explicit Counter(GlobeState& state) : state(state) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::Paint) return false;
      ++count;
      if (state.build().shader) opacities.push_back(state.earthOpacity());
      return false;
    }
  } counter(globe->state());
  int& paints = counter.count;
  globe->installEventFilter(&counter);

  EXPECT_FALSE(builtAssets().programTried());
  window.show();
  ASSERT_TRUE(
      test::runUntil([&] { return globe->state().earthOpacity() == 1.0 && paints >= 10; }, 10s));
  EXPECT_TRUE(builtAssets().programTried());
  ASSERT_FALSE(counter.opacities.empty());
  EXPECT_LT(counter.opacities.front(), 0.5);  // the first frames with the earth barely show it
  EXPECT_GT(std::count_if(counter.opacities.begin(), counter.opacities.end(),
                          [](double o) { return o > 0 && o < 1; }),
            1);
  EXPECT_TRUE(globe->state().framesRunning());
  EXPECT_NE(globe->state().build().shader, nullptr);
  const QImage picture = globe->grab().toImage();
  EXPECT_TRUE(isWater(picture.pixelColor(QPoint(208 - 60, 260 + 60))) ||
              isGreen(picture.pixelColor(QPoint(208 - 60, 260 + 60))) ||
              isSand(picture.pixelColor(QPoint(208 - 60, 260 + 60))));

  const QImage beforeHiding = window.screen()->grabWindow(window.winId()).toImage();
  window.hide();
  EXPECT_FALSE(globe->state().framesRunning());
  const int hidden = paints;
  test::runFor(300ms);
  EXPECT_EQ(paints, hidden);

  // Hidden, the earth's last picture was freed: shown again, the screen has the same earth,
  // not the plain disc.
  window.show();
  EXPECT_TRUE(test::runUntil([&] { return paints >= hidden + 5; }, 5s));
  const QImage shownAgain = window.screen()->grabWindow(window.winId()).toImage();
  shownAgain.save(QDir::temp().filePath(QStringLiteral("kivo-globe-shown-again.png")));
  for (const QPoint offset : {QPoint(-90, -40), QPoint(-60, 60), QPoint(40, -90), QPoint(80, 50)}) {
    const QPoint at = QPoint(208, 260) + offset;  // on the earth, clear of the marker's pulses
    const QColor was = beforeHiding.pixelColor(at), now = shownAgain.pixelColor(at);
    EXPECT_LE(std::abs(was.red() - now.red()) + std::abs(was.green() - now.green()) +
                  std::abs(was.blue() - now.blue()),
              24)
        << "at " << at.x() << "," << at.y() << ": " << qPrintable(was.name()) << " then "
        << qPrintable(now.name());
  }
}

}  // namespace
}  // namespace kivo
