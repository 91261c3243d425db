#include <QDir>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cmath>

#include "data/locations.h"
#include "kit/flag.h"
#include "kit/glyph.h"
#include "kit/shadow.h"
#include "kit/wordmark.h"
#include "ui_fixture.h"

namespace kivo::test {
namespace {

using GraphicsTest = UiTest;

QImage render(QSvgRenderer& renderer, QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), size));
  return image;
}

// The largest difference between the mean colours of matching 8 × 8 blocks: small where
// two renderings agree, large where a part of the picture is missing.
int blockDifference(const QImage& a, const QImage& b) {
  constexpr int side = 8;
  int worst = 0;
  for (int by = 0; by + side <= a.height(); by += side) {
    for (int bx = 0; bx + side <= a.width(); bx += side) {
      int sums[2][3] = {};
      for (int y = by; y < by + side; ++y) {
        for (int x = bx; x < bx + side; ++x) {
          const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
          sums[0][0] += qRed(pa), sums[0][1] += qGreen(pa), sums[0][2] += qBlue(pa);
          sums[1][0] += qRed(pb), sums[1][1] += qGreen(pb), sums[1][2] += qBlue(pb);
        }
      }
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(sums[0][c] - sums[1][c]) / (side * side));
    }
  }
  return worst;
}

TEST_F(GraphicsTest, GearPathIsComputedOnceWithFourDecimals) {
  const QString& gear = _gearPath();
  EXPECT_EQ(&gear, &_gearPath());
  EXPECT_TRUE(gear.startsWith(R"(<path d="M18.9740 9.8427 L)")) << qPrintable(gear);
  EXPECT_TRUE(gear.endsWith(R"( Z"/><circle cx="12" cy="12" r="3.1"/>)"));
  const auto points = QRegularExpression(R"(-?\d+\.\d{4} -?\d+\.\d{4})").globalMatch(gear);
  int count = 0;
  for (auto it = points; it.hasNext(); it.next()) ++count;
  EXPECT_EQ(count, 32);
  EXPECT_EQ(Glyph::document("gear", Kv::ink), Glyph::document("gear", Kv::ink));
}

TEST_F(GraphicsTest, DocumentsCarryTheColourAndOnlyTheTicketIsDashed) {
  const QString document = Glyph::document("user", QColor::fromRgba(0x80050607));
  EXPECT_TRUE(document.contains(R"(stroke="#050607")"));
  EXPECT_TRUE(document.contains(R"(viewBox="0 0 24 24" fill="none")"));
  EXPECT_TRUE(document.contains(R"(<circle cx="12" cy="8.2" r="3.7"/>)"));
  const QString ticket = Glyph::document("ticket", Kv::ink);
  EXPECT_TRUE(ticket.contains(R"(<path d="M9.5 7v10" stroke-dasharray="1.6 2.2"/>)"));
  EXPECT_EQ(ticket.count("stroke-dasharray"), 1);
  for (const char* name :
       {"user", "tray", "back", "chev", "check", "search", "lock", "copy", "eye", "close", "gear"})
    EXPECT_FALSE(Glyph::document(name, Kv::ink).contains("dasharray")) << name;
}

TEST_F(GraphicsTest, GlyphDrawsOpaqueInItsColourAndUnknownNamesDrawNothing) {
  Glyph check("check", 24, Kv::alpha(Kv::mint, 0.3));
  Glyph unknown("nothing", 24, Kv::mint);
  const QImage drawn = picture(check);
  const QImage empty = picture(unknown);
  int opaque = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      EXPECT_EQ(qAlpha(empty.pixel(x, y)), 0);
      const QRgb pixel = drawn.pixel(x, y);
      if (qAlpha(pixel) == 255) {
        ++opaque;
        EXPECT_EQ(pixel, Kv::mint.rgba());
      }
    }
  }
  EXPECT_GT(opaque, 10);
}

TEST_F(GraphicsTest, FlagIsFourByThreeWithRoundedCornersAndRoomForItsShadow) {
  Flag flag("assets/flags/at.svg", 32);
  EXPECT_EQ(flag.box().size(), QSizeF(32, 24));
  EXPECT_DOUBLE_EQ(flag.radius(), 6.4);
  const QImage image = picture(flag);
  const QPoint corner = flag.box().topLeft().toPoint();
  // Cut away in the corner's curve, opaque red inside (Austria: red, white, red).
  EXPECT_LT(qAlpha(image.pixel(corner + QPoint(0, 0))), 0x60);
  const QRgb inside = image.pixel(corner + QPoint(16, 3));
  EXPECT_EQ(qAlpha(inside), 255);
  EXPECT_GT(qRed(inside), 150);
  EXPECT_LT(qGreen(inside), 90);
  // The shadow falls below the flag.
  const QRgb below = image.pixel(corner + QPoint(16, 26));
  EXPECT_GT(qAlpha(below), 0x10);
  EXPECT_LT(qRed(below), 10);
}

TEST_F(GraphicsTest, AMissingFlagKeepsItsPlace) {
  Flag flag("assets/flags/xx.svg", 32);
  const QImage image = picture(flag);
  EXPECT_EQ(qAlpha(image.pixel(flag.box().center().toPoint())), 255);
}

// Each flag as the app draws it must match librsvg's rendering of the original file; the
// original files themselves do not survive Qt's SVG renderer (clip paths, markers).
TEST_F(GraphicsTest, EveryFlagMatchesItsReferenceRendering) {
  // Fine detail (Spain's coat of arms) differs by up to about 30 between two good
  // renderings; the original United States flag through Qt misses 49 stars and differs by 44.
  constexpr int limit = 34;
  const QDir references(KIVO_FLAG_REFS);
  const QStringList files = references.entryList({"*.png"}, QDir::Files);
  ASSERT_EQ(files.size(), countryCount());
  for (const QString& file : files) {
    const QString code = file.chopped(4);
    const QImage expected =
        QImage(references.filePath(file)).convertToFormat(QImage::Format_ARGB32);
    const QImage drawn = Flag::art("assets/flags/" + code + ".svg", expected.size());
    ASSERT_FALSE(drawn.isNull()) << qPrintable(code);
    EXPECT_LT(blockDifference(drawn.convertToFormat(QImage::Format_ARGB32), expected), limit)
        << qPrintable(code);
  }
  QSvgRenderer original(QStringLiteral(KIVO_FLAG_SOURCES "/us.svg"));
  const QImage expected(references.filePath("us.png"));
  EXPECT_GT(blockDifference(render(original, expected.size()),
                            expected.convertToFormat(QImage::Format_ARGB32)),
            limit);
}

// The build ships, and checks against references, one flag for each of the catalogue's
// countries and no other.
TEST_F(GraphicsTest, TheFlagsAreTheCataloguesCountries) {
  QStringList countries;
  for (const Place& place : places())
    if (!countries.contains(place.code.toLower())) countries.append(place.code.toLower());
  countries.sort();
  const auto codesIn = [](const QString& folder, const QString& suffix) {
    QStringList codes = QDir(folder).entryList({"*" + suffix}, QDir::Files, QDir::Name);
    for (QString& code : codes) code.chop(suffix.size());
    return codes;
  };
  EXPECT_EQ(codesIn(QStringLiteral(KIVO_DIST_DIR "/data/assets/flags"), ".svg"), countries);
  EXPECT_EQ(codesIn(QStringLiteral(KIVO_FLAG_REFS), ".png"), countries);
}

TEST_F(GraphicsTest, WordmarkSlashIsRoseWithAGapCutInTheLastLetter) {
  Wordmark mark(44, Kv::bg);
  EXPECT_EQ(mark.accessibleName(), "Kivo");
  EXPECT_EQ(mark.size(), QSize(101, 44));
  const QString document = Wordmark::document(Kv::bg);
  EXPECT_TRUE(document.contains(R"(viewBox="0 -2 101 44")"));
  EXPECT_TRUE(document.contains(R"(<circle cx="87.5" cy="20" r="9.8"/>)"));
  EXPECT_TRUE(document.contains(R"(stroke="#0d2b2a" stroke-width="8.6")"));
  const QImage image = picture(mark);
  // The slash's middle is rose; the letter's ring beside the slash is cut away.
  EXPECT_EQ(image.pixel(88, 22) & 0xFFFFFF, Kv::rose.rgb() & 0xFFFFFF);
  EXPECT_EQ(image.pixel(4, 20) & 0xFFFFFF, Kv::ink.rgb() & 0xFFFFFF);
}

// A square's shadow, across its middle both ways, against the Gaussian it stands for: a
// blurred edge is half dark where the box ends and falls off with the blur's standard
// deviation, rows and columns alike.
TEST_F(GraphicsTest, AShadowFallsOffLikeAGaussianOnEverySide) {
  const Shadow shadow{Qt::black, QPointF(0, 0), 12};
  const QRectF box(70, 70, 100, 100);
  QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  shadow.paint(painter, box, 0);
  painter.end();

  const double sigma = 12 * 0.57735 + 0.5;
  const auto expected = [&](int i) {
    const auto covered = [sigma](double d) { return 0.5 * std::erfc(-d / (sigma * std::sqrt(2))); };
    const double middle = i + 0.5;
    return 255 * (covered(middle - box.left()) - covered(middle - box.right()));
  };
  for (int i = 0; i < image.width(); ++i) {
    EXPECT_NEAR(qAlpha(image.pixel(i, 120)), expected(i), 5) << "across, at " << i;
    EXPECT_NEAR(qAlpha(image.pixel(120, i)), expected(i), 5) << "down, at " << i;
  }
  EXPECT_EQ(qAlpha(image.pixel(120, 120)), 255);
  EXPECT_EQ(qAlpha(image.pixel(int(box.left() - shadow.reach()) - 1, 120)), 0);
}

}  // namespace
}  // namespace kivo::test
