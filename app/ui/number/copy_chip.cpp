/*
 * Draws a rounded button that puts its number on the clipboard and says "Copied" for a while. A
 * tap runs _copy, which sets _copied and starts a single-shot timer whose timeout clears the flag
 * again. Hovering steers two colour animations that ask for repaints, and paintEvent draws from
 * the flag and the animated colours.
 */
#include "ui/number/copy_chip.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "kit/card_painter.h"
#include "theme/kv.h"
#include "ui/glyph.h"

namespace kivo {

namespace {
constexpr qreal chipHeight = 34;
constexpr qreal padding = 14;
constexpr qreal glyphSize = 15;
constexpr qreal gap = 7;
TextStyle wordStyle() {
  return Kv::body(12.5).withWeight(600).withColor(Kv::ink);
}
}  // namespace

CopyChip::CopyChip(QString number, QWidget* parent)
    : Tap(parent),
      _number(std::move(number)),
      _reset(new QTimer(this)),
      _fill(
          Motions::quick(), [this] { update(); }, Qt::transparent),
      _outline(
          Motions::quick(), [this] { update(); }, Kv::line) {
  setLabel(QStringLiteral("Copy the number"));
  // Measured once, with the fonts available at this moment.
  setFixedSize(sizeHint());
  _reset->setSingleShot(true);
  _reset->setInterval(copiedMs);
  // The timer belongs to the chip: when the chip goes, so does the pending reset.
  connect(_reset, &QTimer::timeout, this, [this] {
    _copied = false;
    update();
  });
  setOnTap([this] { _copy(); });
}

void CopyChip::_copy() {
  QGuiApplication::clipboard()->setText(_number);
  _copied = true;
  update();
  // Starting a running timer restarts it, so a second tap keeps "Copied" for the full copiedMs
  // from then.
  _reset->start();
}

QSize CopyChip::sizeHint() const {
  // As wide as the longer word, so the chip keeps its size when the word changes.
  const QFontMetricsF metrics(wordStyle().font);
  const qreal word = std::max(metrics.horizontalAdvance(QStringLiteral("Copied")),
                              metrics.horizontalAdvance(QStringLiteral("Copy")));
  // Rounded up so the word is not cut: a width of 41.3 gives 28 + 15 + 7 + 41.3, so 92.
  return {static_cast<int>(std::ceil(2 * padding + glyphSize + gap + word)),
          static_cast<int>(chipHeight)};
}

void CopyChip::onStateChanged() {
  _fill.animateTo(hovered() ? Kv::raised : QColor(Qt::transparent));
  _outline.animateTo(hovered() ? Kv::ink : Kv::line);
}

void CopyChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  CardPainter{_fill.value(), _outline.value(), box.height() / 2}.paint(painter, box);
  const QString word = _copied ? QStringLiteral("Copied") : QStringLiteral("Copy");
  const TextStyle style = wordStyle();
  const qreal wordWidth = QFontMetricsF(style.font).horizontalAdvance(word);
  // Centres glyph, gap and word as one block, measured with the word now shown, so the shorter
  // "Copy" stays centred in the fixed width.
  const qreal left = (box.width() - glyphSize - gap - wordWidth) / 2;
  Glyph::paint(painter, _copied ? QStringLiteral("check") : QStringLiteral("copy"),
               QRectF(left, (box.height() - glyphSize) / 2, glyphSize, glyphSize),
               _copied ? Kv::mint : Kv::ink);
  painter.setFont(style.font);
  painter.setPen(style.color);
  painter.drawText(QRectF(left + glyphSize + gap, 0, wordWidth + 2, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, word);
}

}  // namespace kivo
