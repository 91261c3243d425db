#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include "globe/globe.h"
#include "globe/globe_assets.h"
#include "globe/globe_painter.h"
#include "globe/globe_renderer.h"
#include "globe/globe_state.h"
#include "support/stage_engine.h"
#include "support/test_files.h"
#include "theme/asset_folder.h"
#include "theme/kv.h"

namespace kivo {
namespace {

const QString dayKey = QStringLiteral("assets/earth/day.jpg");
const QString dataKey = QStringLiteral("assets/earth/data.png");
const QString programKey = QStringLiteral("shaders/globe.frag");
const QString builtAssets = QStringLiteral(KIVO_DIST_DIR "/data");

// An asset folder of its own, filled from the built assets as each test wants.
class GlobeAssetsTest : public testing::Test {
 protected:
  GlobeAssetsTest() { AssetFolder::setRoot(folder.path()); }
  ~GlobeAssetsTest() override { AssetFolder::setRoot({}); }

  void copy(const QString& key) {
    ASSERT_TRUE(test::writeFile(folder.filePath(key), test::readFile(builtAssets + "/" + key)));
  }
  void write(const QString& key, const QByteArray& bytes) {
    ASSERT_TRUE(test::writeFile(folder.filePath(key), bytes));
  }

  QTemporaryDir folder;
  GlobeAssets assets;
};

// Loading fills the slots and makes no OpenGL; without OpenGL (this platform) the program is
// never made, and the images, of no use then, are let go.
TEST_F(GlobeAssetsTest, WithoutOpenGlTheImagesLoadAndTheProgramStaysEmpty) {
  for (const QString& key : {dayKey, dataKey, programKey}) copy(key);
  QCoro::waitFor(assets.fill());
  EXPECT_EQ(assets.day.size(), QSize(2048, 1024));
  EXPECT_EQ(assets.data.size(), assets.day.size());
  EXPECT_EQ(assets.source, test::readFile(builtAssets + "/" + programKey));
  EXPECT_TRUE(assets.complete());
  EXPECT_FALSE(assets.programTried());

  EXPECT_EQ(assets.program(), nullptr);
  EXPECT_TRUE(assets.programTried());
  EXPECT_TRUE(assets.day.isNull());
  EXPECT_TRUE(assets.data.isNull());
  EXPECT_FALSE(assets.complete());
  QCoro::waitFor(assets.fill());  // tried once: nothing is decoded again
  EXPECT_TRUE(assets.day.isNull());
}

// The images decode on other threads: the UI thread goes on meanwhile, and two fills share
// one decoding.
TEST_F(GlobeAssetsTest, DecodingIsAwaitedNotBlockedOn) {
  for (const QString& key : {dayKey, dataKey, programKey}) copy(key);
  QCoro::Task<> first = assets.fill();
  EXPECT_FALSE(first.isReady());
  EXPECT_TRUE(assets.day.isNull());
  bool loopRan = false;
  QTimer::singleShot(0, [&] { loopRan = true; });
  QCoro::Task<> second = assets.fill();
  QCoro::waitFor(std::move(second));
  EXPECT_TRUE(loopRan);
  EXPECT_TRUE(assets.complete());
  const qint64 decoded = assets.day.cacheKey();
  QCoro::waitFor(std::move(first));
  EXPECT_EQ(assets.day.cacheKey(), decoded);
}

TEST_F(GlobeAssetsTest, TheFirstFailureEndsTheLoading) {
  struct Case {
    const char* name;
    QStringList present;
    QByteArray brokenDay;  // written as the day image when not empty
    bool day, data;
  };
  const Case cases[] = {
      {"no day", {dataKey, programKey}, {}, false, false},
      {"undecodable day", {dataKey, programKey}, "not a picture", false, false},
      {"no data", {dayKey, programKey}, {}, true, false},
      {"no program", {dayKey, dataKey}, {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir own;
    AssetFolder::setRoot(own.path());
    for (const QString& key : c.present)
      ASSERT_TRUE(test::writeFile(own.filePath(key), test::readFile(builtAssets + "/" + key)));
    if (!c.brokenDay.isEmpty()) {
      ASSERT_TRUE(test::writeFile(own.filePath(dayKey), c.brokenDay));
    }
    GlobeAssets loaded;
    QCoro::waitFor(loaded.fill());
    EXPECT_EQ(!loaded.day.isNull(), c.day);
    EXPECT_EQ(!loaded.data.isNull(), c.data);
    EXPECT_TRUE(loaded.source.isEmpty());
    EXPECT_FALSE(loaded.complete());
    EXPECT_EQ(loaded.program(), nullptr);
    EXPECT_FALSE(loaded.programTried());
  }
}

TEST_F(GlobeAssetsTest, FilledSlotsAreKeptAndEmptyOnesTriedAgain) {
  copy(dayKey);
  QCoro::waitFor(assets.fill());
  ASSERT_FALSE(assets.day.isNull());
  const qint64 dayKeyOfImage = assets.day.cacheKey();
  copy(dataKey);
  copy(programKey);
  write(dayKey, "replaced by garbage");
  QCoro::waitFor(assets.fill());
  EXPECT_EQ(assets.day.cacheKey(), dayKeyOfImage);
  EXPECT_FALSE(assets.data.isNull());
}

// Where no OpenGL is to be had (this platform) or an asset is missing, the earth is the
// shaded disc and the ring and marker are drawn as always.
TEST_F(GlobeAssetsTest, WithoutAShaderTheGlobeIsTheShadedDisc) {
  for (const QString& key : {dayKey, dataKey, programKey}) copy(key);
  QCoro::waitFor(assets.fill());
  GlobeAssets noData = assets;
  noData.data = {};

  for (GlobeAssets* set : {&assets, &noData}) {
    test::StageEngine engine;
    Globe globe(engine, *set);
    globe.resize(400, 500);
    globe.state().makeEarth();
    const QImage picture = globe.grab().toImage();
    const QPoint c(200, 250);
    const double r = GlobePainter::baseRadius(QSizeF(400, 500));  // 160
    // Up and left of the middle the disc is light, down and right dark, never the earth.
    const QColor light = picture.pixelColor(c + QPoint(-0.3 * r, -0.3 * r));
    const QColor dark = picture.pixelColor(c + QPoint(0.7 * r, 0.6 * r));
    EXPECT_NEAR(light.red(), 0x17, 3);
    EXPECT_NEAR(light.green(), 0x41, 3);
    EXPECT_NEAR(light.blue(), 0x3F, 3);
    EXPECT_LT(dark.green(), light.green());
    EXPECT_LE(std::abs(dark.green() - dark.blue()), 3);
    // The marker's dot in rose, the state colour while off.
    EXPECT_EQ(picture.pixelColor(c + QPoint(2, 2)), Kv::rose);
    // Outside the ring: nothing painted over the background.
    EXPECT_EQ(picture.pixelColor(c + QPoint(0, 1.3 * r)), picture.pixelColor(1, 1));
    EXPECT_EQ(globe.state().build().shader, nullptr);
    EXPECT_EQ(GlobeRenderer::make(*set), nullptr);
  }
}

TEST(GlobePainterTest, TheRingKeepsItsSizeWhileTheGlobeZooms) {
  const QSizeF size(400, 400);
  // One part of the picture, painted alone at a zoom.
  const auto part = [&](void (GlobePainter::*paint)(QPainter&, QSizeF) const, double zoom) {
    GlobePainter painter;
    painter.zoom = zoom;
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing);
    (painter.*paint)(canvas, size);
    return image;
  };
  const auto ticks = [&](double zoom) { return part(&GlobePainter::paintTicks, zoom); };
  const auto disc = [&](double zoom) { return part(&GlobePainter::paintDisc, zoom); };
  EXPECT_EQ(ticks(1.0), ticks(1.06 * 0.87));
  EXPECT_NE(disc(1.0), disc(1.06));
  // Tick 0 at time 0 points right, from 1.185 to 1.225 of the base radius (160).
  const QImage ring = ticks(1.0);
  EXPECT_GT(qAlpha(ring.pixel(200 + 193, 200)), 0);
  EXPECT_EQ(qAlpha(ring.pixel(200 + 192, 200 + 5)), 0);  // between ticks 0 and 1
  EXPECT_EQ(qAlpha(ring.pixel(200 + 200, 200)), 0);      // past the tick's end
}

TEST(GlobePainterTest, StateColourBlendsThroughGold) {
  GlobePainter painter;
  struct Case {
    double tone;
    QColor colour;
  };
  for (const Case& c :
       {Case{0, Kv::rose}, Case{0.5, Kv::gold}, Case{1, Kv::mint},
        Case{0.25, QColor(0xF5, 0x9E, 0x8A)}, Case{0.75, QColor(0xBD, 0xDB, 0xA8)}}) {
    SCOPED_TRACE(c.tone);
    painter.tone = c.tone;
    const QColor k = painter.stateColor();
    EXPECT_NEAR(k.red(), c.colour.red(), 1);
    EXPECT_NEAR(k.green(), c.colour.green(), 1);
    EXPECT_NEAR(k.blue(), c.colour.blue(), 1);
  }
}

}  // namespace
}  // namespace kivo
