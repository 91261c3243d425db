/*
 * Paints a selectable price card and presents it to assistive tools as a radio button. Selection
 * and hover both lead to _restyle(), which only sets new targets for the animated colours and
 * outline width; their callbacks ask for repaints, and paintEvent draws whatever values they have
 * reached. The card does not select itself on a tap: its owner's callback has to call
 * setSelected().
 */
#include "screens/pro/cycle_card.h"

#include <QFontMetricsF>
#include <QPainter>

#include "kit/accessible_factory.h"
#include "kit/accessible_tap.h"
#include "kit/card_painter.h"
#include "theme/kv.h"

namespace kivo {

namespace {
constexpr qreal radius = 16;
constexpr qreal pad = 14;
constexpr qreal cardHeight = 116;
constexpr qreal monthRaise = 4;  // "a month" sits this much above the price's baseline

QString aMonth() {
  return QStringLiteral("a month");
}

// One of two cycles to choose: a radio button with the price and the note as its details.
class AccessibleCycle : public AccessibleTap {
 public:
  explicit AccessibleCycle(CycleCard* card) : AccessibleTap(card, QAccessible::RadioButton) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Description) return card().details();
    return AccessibleTap::text(t);
  }
  QAccessible::State state() const override {
    // Starts from the base state so that what AccessibleTap reports is kept, and adds only the
    // radio button's part.
    QAccessible::State state = AccessibleTap::state();
    state.checkable = true;
    state.checked = card().selected();
    return state;
  }

 private:
  // The cast holds because the constructor accepts nothing but a CycleCard.
  const CycleCard& card() const { return *static_cast<const CycleCard*>(widget()); }
};

}  // namespace

CycleCard::CycleCard(QString name, QString price, QString note, std::function<void()> onTap,
                     QWidget* parent)
    : Tap(parent),
      _name(std::move(name)),
      _price(std::move(price)),
      _note(std::move(note)),
      _fill(Motions::medium(), [this] { update(); }),
      _outline(Motions::medium(), [this] { update(); }),
      _nameColor(Motions::medium(), [this] { update(); }),
      _outlineWidth(
          Motions::medium(), [this] { update(); }, 1.0) {
  // Ties the radio button interface above to this class.
  installAccessible<CycleCard, AccessibleCycle>();
  setLabel(_name);
  setOnTap(std::move(onTap));
  setFixedHeight(static_cast<int>(cardHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _restyle();
  // _restyle() has just started animations towards the resting look. Jumping to their targets
  // makes a new card appear at rest instead of fading in.
  for (AnimatedColor* color : {&_fill, &_outline, &_nameColor}) color->jumpTo(color->target());
  _outlineWidth.jumpTo(_outlineWidth.target());
}

void CycleCard::setSelected(bool selected) {
  // Setting the same value again must neither restart the animations nor announce a change that
  // did not happen.
  if (selected == _selected) return;
  _selected = selected;
  _restyle();
  // The flag says which part of the state changed, not its new value, so it is true for a
  // deselection too. The value itself comes from state().
  QAccessible::State changed;
  changed.checked = true;
  announce(this, changed);
}

QString CycleCard::details() const {
  return _price + QLatin1Char(' ') + aMonth() + QStringLiteral(", ") + _note;
}

QSize CycleCard::sizeHint() const {
  return {160, static_cast<int>(cardHeight)};
}

void CycleCard::onStateChanged() {
  _restyle();
}

// Selection wins over hover: a selected card keeps its gold outline under the pointer, and only an
// unselected one turns from the hairline to muted.
void CycleCard::_restyle() {
  _fill.animateTo(_selected ? Kv::alpha(Kv::gold, 0.1) : Kv::bg);
  _outline.animateTo(_selected ? Kv::gold : hovered() ? Kv::muted : Kv::line);
  _nameColor.animateTo(_selected ? Kv::gold : Kv::muted);
  _outlineWidth.animateTo(_selected ? 1.4 : 1.0);
}

void CycleCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  CardPainter{_fill.value(), _outline.value(), radius, _outlineWidth.value()}.paint(painter, box);

  const TextStyle name = Kv::cap(_nameColor.value());
  const TextStyle price = Kv::disp(700, 24);
  const TextStyle small = Kv::body(11.5).withColor(Kv::muted);
  const QFontMetricsF nameMetrics(name.font), priceMetrics(price.font), smallMetrics(small.font);

  // y is a text baseline from here down to the price, since drawText at a point places the
  // baseline there and not the top.
  qreal y = pad + nameMetrics.ascent();
  painter.setFont(name.font);
  painter.setPen(name.color);
  painter.drawText(QPointF(pad, y), _name.toUpper());

  y += nameMetrics.descent() + 6 + priceMetrics.ascent();
  painter.setFont(price.font);
  painter.setPen(price.color);
  painter.drawText(QPointF(pad, y), _price);
  // Measured from the price's own width, so "a month" follows it by 5 pixels whatever the price's
  // length.
  const qreal after = pad + priceMetrics.horizontalAdvance(_price) + 5;
  painter.setFont(small.font);
  painter.setPen(small.color);
  painter.drawText(QPointF(after, y - monthRaise), aMonth());

  // From here y is the top of the note's rectangle, no longer a baseline.
  y += priceMetrics.descent() + 6;
  // The note wraps within the side padding and gets the height left over, less 7 pixels at the
  // bottom. Pen and font are still those of "a month".
  painter.drawText(QRectF(pad, y, box.width() - 2 * pad, box.height() - y - pad / 2),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _note);
}

}  // namespace kivo
