/*
 * Turns a connection phase into the words, width and colours of a capsule and blends from one
 * state to the next. setPhase works out the targets, then either jumps the five animated members
 * to them or starts them moving; their callbacks ask for a repaint, and paintEvent draws whatever
 * values they hold at that moment. The widget keeps one fixed size, and only the capsule drawn
 * inside it grows and shrinks.
 */
#include "screens/home/status_pill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "kit/accessible_factory.h"
#include "kit/accessible_words.h"
#include "kit/card_painter.h"
#include "theme/kv.h"

namespace kivo {

namespace {
constexpr qreal padLeft = 12;
constexpr qreal padRight = 13;
constexpr qreal dotSize = 7;
constexpr qreal dotGap = 8;
// The phases that sizeHint measures. A phase left out here could get a text wider than the fixed
// widget, which would cut it off.
constexpr Phase allPhases[] = {Phase::off, Phase::connecting, Phase::checking, Phase::on,
                               Phase::disconnecting};
}  // namespace

StatusPill::StatusPill(QWidget* parent)
    : QWidget(parent),
      _text({220, Motions::linear()}, [this] { update(); }),
      _width(Motions::medium(), [this] { update(); }),
      _dot(Motions::medium(), [this] { update(); }),
      _outline(Motions::medium(), [this] { update(); }),
      _ink({220, Motions::linear()}, [this] { update(); }) {
  installAccessible<StatusPill,
                    AccessibleWords<StatusPill, QAccessible::StatusBar, &StatusPill::words>>();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // As wide as the longest state, so that a new state never moves the layout.
  setFixedSize(sizeHint());
}

QString StatusPill::textFor(Phase phase, bool restoring) {
  if (restoring) return QStringLiteral("Reconnecting");
  switch (phase) {
    case Phase::off:
      return QStringLiteral("Not protected");
    case Phase::connecting:
      return QStringLiteral("Connecting");
    case Phase::checking:
      return QStringLiteral("Checking the tunnel");
    case Phase::on:
      return QStringLiteral("Protected");
    case Phase::disconnecting:
      return QStringLiteral("Disconnecting");
  }
  // A phase without a case above gets an empty text.
  return {};
}

// The fixed parts add up to 12 + 7 + 8 + 13 = 40 px. Words 80.3 px wide give 120.3, rounded up to
// 121 so that the last letter is not squeezed.
qreal StatusPill::_widthFor(const QString& text) {
  const TextStyle style = Kv::cap();
  // Letter spacing also follows the last letter; the capsule leaves it out.
  const qreal words =
      QFontMetricsF(style.font).horizontalAdvance(text) - style.font.letterSpacing();
  return std::ceil(padLeft + dotSize + dotGap + words + padRight);
}

// "Reconnecting" is not measured here; it fits because "CHECKING THE TUNNEL" is longer.
QSize StatusPill::sizeHint() const {
  qreal widest = 0;
  for (Phase phase : allPhases) widest = std::max(widest, _widthFor(textFor(phase).toUpper()));
  return {static_cast<int>(widest), pillHeight};
}

void StatusPill::setPhase(Phase phase, bool restoring) {
  // Compared before the two fields below change, since words() reads them. The first state is not
  // announced, nor is a call that leaves the words as they were.
  const bool announced = _shown && textFor(phase, restoring) != words();
  _phase = phase;
  _restoring = restoring;
  if (announced) announce(this, QAccessible::NameChanged);
  const bool on = phase == Phase::on;
  const QString text = textFor(phase, restoring).toUpper();
  // The colours follow the phase alone: `restoring` changes the words but not the dot.
  const QColor dot = on ? Kv::mint : isBusy(phase) ? Kv::gold : Kv::rose;
  const QColor outline = on ? Kv::alpha(Kv::mint, 0.6) : Kv::line;
  const QColor ink = on ? Kv::mint : Kv::text;
  // The first state, and changes while off screen, show at once.
  if (!_shown || !isVisible()) {
    _shown = true;
    _text.jumpTo(text);
    _width.jumpTo(_widthFor(text));
    _dot.jumpTo(dot);
    _outline.jumpTo(outline);
    _ink.jumpTo(ink);
    update();
    return;
  }
  _text.setText(text);
  _width.animateTo(_widthFor(text));
  _dot.animateTo(dot);
  _outline.animateTo(outline);
  _ink.animateTo(ink);
}

QRectF StatusPill::capsule() const {
  return {0, 0, _width.value(), pillHeight};
}

void StatusPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = capsule();
  CardPainter{Kv::alpha(Kv::bg, 0.72), _outline.value(), pillHeight / 2.0}.paint(painter, box);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_dot.value());
  painter.drawEllipse(QRectF(padLeft, (pillHeight - dotSize) / 2, dotSize, dotSize));
  painter.setFont(Kv::cap().font);
  // The text starts at 12 + 7 + 8 = 27 px and moves with the capsule's animated width only at its
  // right edge.
  const QRectF words = box.adjusted(padLeft + dotSize + dotGap, 0, 0, 0);
  _text.paint(painter, words, Qt::AlignLeft | Qt::AlignVCenter, _ink.value());
}

}  // namespace kivo
