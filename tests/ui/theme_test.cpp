/*
 * Checks the text styles of Kv by the fonts Qt really resolves and the pixels they draw, then the
 * colour helpers and the height of wrapped text. Results depend on the shipped fonts, which the
 * shared fixture makes available before each test; without them Qt would quietly measure a
 * substitute.
 */
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/glyph.h"
#include "kit/text.h"
#include "ui_fixture.h"

namespace kivo::test {
namespace {

using ThemeTest = UiTest;

TEST_F(ThemeTest, StylesUseTheShippedFamiliesAndColours) {
  // QFontInfo describes the font Qt matched, not the one requested, so a family that failed to
  // load shows up here under another name.
  EXPECT_EQ(QFontInfo(Kv::body(14).font).family(), "Inter");
  EXPECT_EQ(QFontInfo(Kv::disp(600, 14).font).family(), "SpaceGrotesk");
  EXPECT_EQ(Kv::body(14).color, Kv::text);
  EXPECT_EQ(Kv::disp(600, 14).color, Kv::ink);
  EXPECT_EQ(Kv::cap().color, Kv::muted);
  EXPECT_FALSE(Kv::body(14).height.has_value());
  EXPECT_DOUBLE_EQ(*Kv::body(13).withHeight(1.45).height, 1.45);
  // Sizes are logical pixels, fractions included.
  EXPECT_NEAR(QFontInfo(Kv::body(14).font).pixelSize(), 14, 0.5);
  EXPECT_NEAR(
      QFontMetricsF(Kv::body(10.5).font).height() / QFontMetricsF(Kv::body(21).font).height(), 0.5,
      0.03);
}

// Each weight must select its own face: a variable font loaded plainly draws 300 to 500
// alike and 700 as synthetic bold. Heavier faces put more ink on the page.
TEST_F(ThemeTest, EveryWeightSelectsItsOwnFace) {
  // Draws the same words in black on transparency and adds up the alpha of every pixel, so partly
  // covered edge pixels count in proportion. The total measures how heavy the face is.
  const auto ink = [](const QFont& font) {
    QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(image.rect()), Qt::AlignLeft | Qt::AlignVCenter, "Kivo connects you");
    painter.end();
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum;
  };
  for (const auto& style : {Kv::body(20), Kv::disp(400, 20)}) {
    // Starting from zero, weight 400 only has to draw something; each later weight needs over 5
    // percent more ink than the one before. After a sum of 100000, the next must exceed 105000.
    qint64 previous = 0;
    for (int weight : {400, 500, 600, 700}) {
      const QFont font = style.withWeight(weight).font;
      EXPECT_EQ(QFontInfo(font).weight(), weight) << qPrintable(font.family());
      EXPECT_FALSE(QFontInfo(font).style() != QFont::StyleNormal);
      const qint64 drawn = ink(font);
      EXPECT_GT(drawn, previous * 1.05) << qPrintable(font.family()) << " " << weight;
      previous = drawn;
    }
  }
}

TEST_F(ThemeTest, DisplayFiguresAreTabularAndCapsFollowTheirRule) {
  const QFontMetricsF metrics(Kv::disp(600, 21).font);
  // In proportional figures a 1 is usually narrower than an 8; equal widths keep changing numbers
  // from shifting.
  EXPECT_DOUBLE_EQ(metrics.horizontalAdvance("111"), metrics.horizontalAdvance("888"));
  const QFont cap = Kv::cap().font;
  EXPECT_EQ(QFontInfo(cap).weight(), 600);
  EXPECT_NEAR(cap.letterSpacing(), 1.6, 0.01);
  EXPECT_EQ(cap.letterSpacingType(), QFont::AbsoluteSpacing);
}

TEST_F(ThemeTest, AlphaFractionsAndHexColours) {
  // 0.3 of 255 is 76.5, which must round up to 77; cutting off the fraction would give 76.
  EXPECT_EQ(Kv::alpha(Kv::mint, 0.3).alpha(), 77);
  EXPECT_EQ(Kv::alpha(Kv::mint, 0.3).rgb(), Kv::mint.rgb());
  const struct {
    QRgb color;
    const char* text;
  } cases[] = {{0xFF0D2B2A, "#0d2b2a"},
               {0x80050607, "#050607"},
               {0x00FFFFFF, "#ffffff"},
               {0xFF000000, "#000000"}};
  // The values are laid out as AARRGGBB and the text leaves the alpha out: 0x80050607 gives
  // #050607, with the leading zeros kept.
  for (const auto& c : cases) EXPECT_EQ(_hex(QColor::fromRgba(c.color)), c.text);
}

TEST_F(ThemeTest, WrappedTextGrowsWithItsLinesInsideLayouts) {
  // 13 times 1.45 is 18.85, so one line is 19 pixels high.
  const int line = qRound(13 * 1.45);
  QWidget page;
  page.resize(300, 300);
  auto* column = new QVBoxLayout(&page);
  // The extra widget puts two layouts between the page and the text, and the height for a given
  // width has to pass through both.
  auto* inner = new QWidget;
  auto* innerColumn = new QVBoxLayout(inner);
  auto* text = new Text(
      "Your account is one 15 digit number. It is made the first time you "
      "connect, or now.",
      Kv::body(13).withHeight(1.45));
  text->setWrap(true);
  innerColumn->addWidget(text);
  column->addWidget(inner);
  // The stretch takes the spare height, so the text gets no more than it asks for.
  column->addStretch();
  EXPECT_NEAR(text->heightForWidth(2000), line, 1);
  page.show();
  QApplication::processEvents();
  // At most 300 pixels wide, the text needs two lines or more: at least 37 pixels with one allowed
  // for rounding.
  EXPECT_GE(text->height(), 2 * line - 1);
  EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
}

}  // namespace
}  // namespace kivo::test
