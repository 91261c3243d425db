/*
 * Paints a capsule with a glyph and a word centred as one group, and tells assistive tools when
 * the word changes. The size is fixed at construction from the words given there; setContent then
 * swaps glyph, colour and word inside it, and until its first call the chip is empty. Hovering
 * animates the fill and outline, with a repaint on each step.
 */
#include "kit/glyph_chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "kit/accessible_factory.h"
#include "kit/accessible_tap.h"
#include "kit/card_painter.h"
#include "kit/glyph.h"
#include "theme/kv.h"

namespace kivo {

namespace {
constexpr qreal chipHeight = 34;
constexpr qreal padding = 14;
constexpr qreal glyphSize = 15;
constexpr qreal gap = 7;
// Both sizeHint and paintEvent use this style, so the measured width matches the text drawn.
TextStyle wordStyle() {
  return Kv::body(12.5).withWeight(600).withColor(Kv::ink);
}

// The chip's word, where it is not its label, tells what happened ("Copied").
class AccessibleChip : public AccessibleTap {
 public:
  explicit AccessibleChip(GlyphChip* chip) : AccessibleTap(chip) {}

  QString text(QAccessible::Text t) const override {
    const QString& word = static_cast<const GlyphChip*>(widget())->word();
    if (t == QAccessible::Description && word != widget()->accessibleName()) return word;
    return AccessibleTap::text(t);
  }
};

}  // namespace

GlyphChip::GlyphChip(QStringList words, QWidget* parent)
    : Tap(parent),
      _words(std::move(words)),
      _fill(
          Motions::quick(), [this] { update(); }, Qt::transparent),
      _outline(
          Motions::quick(), [this] { update(); }, Kv::line) {
  installAccessible<GlyphChip, AccessibleChip>();
  setFixedSize(sizeHint());
}

void GlyphChip::setContent(const QString& glyph, const QColor& glyphColor, const QString& word) {
  _glyph = glyph;
  _glyphColor = glyphColor;
  const bool changed = word != _word;
  _word = word;
  update();
  // Sent after _word is stored, because a tool may ask for the description at once. A new glyph or
  // colour alone is not announced.
  if (changed) announce(this, QAccessible::DescriptionChanged);
}

QSize GlyphChip::sizeHint() const {
  const QFontMetricsF metrics(wordStyle().font);
  qreal word = 0;
  for (const QString& each : _words) word = std::max(word, metrics.horizontalAdvance(each));
  // For a longest word 50.3 wide this is 28 + 15 + 7 + 50.3 = 100.3, rounded up to 101.
  return {static_cast<int>(std::ceil(2 * padding + glyphSize + gap + word)),
          static_cast<int>(chipHeight)};
}

void GlyphChip::onStateChanged() {
  _fill.animateTo(hovered() ? Kv::raised : QColor(Qt::transparent));
  _outline.animateTo(hovered() ? Kv::ink : Kv::line);
}

void GlyphChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  CardPainter{_fill.value(), _outline.value(), box.height() / 2}.paint(painter, box);
  const TextStyle style = wordStyle();
  const qreal wordWidth = QFontMetricsF(style.font).horizontalAdvance(_word);
  // A shorter word leaves equal room at both ends: 30 wide in a chip of 101 starts the glyph at
  // (101 - 15 - 7 - 30) / 2 = 24.5.
  const qreal left = (box.width() - glyphSize - gap - wordWidth) / 2;
  Glyph::paint(painter, _glyph, QRectF(left, (box.height() - glyphSize) / 2, glyphSize, glyphSize),
               _glyphColor);
  painter.setFont(style.font);
  painter.setPen(style.color);
  // drawText clips to its rectangle by default, so the 2 spare units leave room for the last
  // letter.
  painter.drawText(QRectF(left + glyphSize + gap, 0, wordWidth + 2, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, _word);
}

}  // namespace kivo
