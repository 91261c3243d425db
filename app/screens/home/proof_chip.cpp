#include "screens/home/proof_chip.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "kit/accessible_factory.h"
#include "kit/accessible_words.h"
#include "kit/animated_color.h"
#include "kit/card_painter.h"
#include "kit/glyph.h"
#include "theme/kv.h"

namespace kivo {

namespace {
constexpr qreal minPad = 7;  // at each end, when the label barely fits
constexpr qreal checkSize = 12;
constexpr qreal checkGap = 5;
constexpr qreal smallCheck = 0.4;
constexpr qreal fadeWidth = 14;  // where a long label fades out

TextStyle labelStyle() {
  return Kv::disp(500, 10.5);
}

// A check of the tunnel reads as a ticked or unticked box that only the tunnel changes; a
// hidden one is not there to read.
class AccessibleProof
    : public AccessibleWords<ProofChip, QAccessible::CheckBox, &ProofChip::label> {
 public:
  using AccessibleWords::AccessibleWords;

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = control().on();
    state.readOnly = true;
    state.invisible = state.invisible || !control().shown();
    return state;
  }
};

}  // namespace

ProofChip::ProofChip(QWidget* parent)
    : QWidget(parent),
      _opacity(Motions::medium(), [this] { update(); }),
      _tick(Motions::medium(), [this] { update(); }) {
  installAccessible<ProofChip, AccessibleProof>();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setFixedHeight(chipHeight);
}

void ProofChip::set(const QString& label, bool visible, bool on) {
  if (label != _label) {
    _label = label;
    update();
    announce(this, QAccessible::NameChanged);
  }
  QAccessible::State changed;
  changed.invisible = visible != _visible;
  changed.checked = on != _on;
  _visible = visible;
  _on = on;
  if (changed.invisible || changed.checked) {
    announce(this, changed);
  }
  const double opacity = visible ? 1.0 : 0.0;
  const double tick = on ? 1.0 : 0.0;
  if (!_set || !isVisible()) {
    _set = true;
    _opacity.jumpTo(opacity);
    _tick.jumpTo(tick);
    return;
  }
  _opacity.animateTo(opacity);
  _tick.animateTo(tick);
}

QSize ProofChip::sizeHint() const {
  const qreal words = QFontMetricsF(labelStyle().font).horizontalAdvance(_label);
  return {static_cast<int>(std::ceil(2 * minPad + checkSize + checkGap + words)), chipHeight};
}

QSize ProofChip::minimumSizeHint() const {
  return {0, chipHeight};
}

void ProofChip::paintEvent(QPaintEvent*) {
  const double opacity = _opacity.value();
  if (opacity <= 0) return;
  const double t = _tick.value();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity);
  const QRectF box(rect());
  CardPainter{AnimatedColor::mix(Qt::transparent, Kv::alpha(Kv::mint, 0.1), t),
              AnimatedColor::mix(Kv::line, Kv::alpha(Kv::mint, 0.55), t), chipHeight / 2.0}
      .paint(painter, box);

  // Check and label sit in the middle; a label too long for the chip starts at the edge and
  // fades out at its end.
  const TextStyle style = labelStyle();
  const qreal wordsWidth = QFontMetricsF(style.font).horizontalAdvance(_label);
  const qreal content = checkSize + checkGap + wordsWidth;
  const bool fits = content <= box.width() - 2 * minPad;
  const qreal left = fits ? (box.width() - content) / 2 : minPad;

  // The check grows from 0.4 while its colour turns from muted to mint. Both colours are
  // drawn at full size and scaled, so every frame reuses the two cached pictures.
  const QRectF check(left, (box.height() - checkSize) / 2, checkSize, checkSize);
  painter.save();
  const qreal scale = smallCheck + (1 - smallCheck) * t;
  painter.translate(check.center());
  painter.scale(scale, scale);
  painter.translate(-check.center());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (t < 1) {
    painter.setOpacity(opacity * (1 - t));
    Glyph::paint(painter, QStringLiteral("check"), check, Kv::muted);
  }
  if (t > 0) {
    painter.setOpacity(opacity * t);
    Glyph::paint(painter, QStringLiteral("check"), check, Kv::mint);
  }
  painter.restore();

  const QRectF words(check.right() + checkGap, 0, box.width() - minPad - check.right() - checkGap,
                     box.height());
  const QColor ink = AnimatedColor::mix(Kv::muted, Kv::ink, t);
  painter.setFont(style.font);
  if (fits) {
    painter.setPen(ink);
  } else {
    QLinearGradient fade(words.right() - fadeWidth, 0, words.right(), 0);
    fade.setColorAt(0, ink);
    fade.setColorAt(1, Kv::alpha(ink, 0));
    painter.setPen(QPen(QBrush(fade), 1));
  }
  painter.setClipRect(words);
  painter.drawText(words, Qt::AlignLeft | Qt::AlignVCenter, _label);
}

}  // namespace kivo
