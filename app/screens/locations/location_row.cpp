/*
 * Paints one place by hand, without child widgets, and describes it to assistive tools. Selection
 * and the state changes reported by Tap both lead to _restyle, which picks the fill's target
 * colour; the animation then asks for repaints until it is reached. paintEvent measures the mark
 * at the row's end before the texts, because they get the width that is left.
 */
#include "screens/locations/location_row.h"

#include <QFontMetricsF>
#include <QPainter>

#include "kit/accessible_factory.h"
#include "kit/accessible_tap.h"
#include "kit/badge.h"
#include "kit/card_painter.h"
#include "kit/flag.h"
#include "kit/glyph.h"
#include "theme/kv.h"

namespace kivo {

namespace {
// The same value as focusRadius() in the class; change both together so that the two curves match.
constexpr qreal radius = 14;
constexpr qreal padX = 12;
constexpr qreal flagSize = 32;
constexpr qreal gap = 14;
constexpr qreal checkSize = 18;

// A place of the list: its name, its plan as the row's badge says it, and whether it is the
// chosen one.
class AccessibleRow : public AccessibleTap {
 public:
  explicit AccessibleRow(LocationRow* row) : AccessibleTap(row, QAccessible::ListItem) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Description) return row().planWord();
    return AccessibleTap::text(t);
  }
  // The row's widget parent is the list's content, but it is read under its section, matching the
  // children that the section reports. A row without a section keeps the usual parent.
  QAccessibleInterface* parent() const override {
    if (row().section()) return QAccessible::queryAccessibleInterface(row().section());
    return AccessibleTap::parent();
  }
  QAccessible::State state() const override {
    QAccessible::State state = AccessibleTap::state();
    state.selectable = true;
    state.selected = row().selected();
    return state;
  }

 private:
  const LocationRow& row() const { return *static_cast<const LocationRow*>(widget()); }
};

}  // namespace

LocationRow::LocationRow(Place place, std::function<void()> onTap, QWidget* parent)
    : Tap(parent), _place(std::move(place)), _fill(Motions::quick(), [this] { update(); }) {
  installAccessible<LocationRow, AccessibleRow>();
  // Reads _place, since the parameter has been moved from by now.
  setLabel(_place.city + QStringLiteral(", ") + _place.country);
  setOnTap(std::move(onTap));
  setFixedHeight(rowHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LocationRow::setSelected(bool selected) {
  // Locations calls this for every row on each change of the search, so an unchanged value must
  // not announce anything.
  if (selected == _selected) return;
  _selected = selected;
  _restyle();
  QAccessible::State changed;
  // Marks which flag changed, not its new value, so it is true on deselection as well; state()
  // gives the value.
  changed.selected = true;
  announce(this, changed);
  // _restyle has already set the new target, so a row off screen takes its final colour without a
  // blend.
  if (!isVisible()) _fill.jumpTo(_fill.target());
}

QString LocationRow::planWord() const {
  return _place.free ? QStringLiteral("Free") : QStringLiteral("Pro");
}

QSize LocationRow::sizeHint() const {
  return {360, rowHeight};
}

void LocationRow::onStateChanged() {
  _restyle();
}

void LocationRow::_restyle() {
  // Selection wins over hover: a chosen row keeps its raised colour under the pointer.
  _fill.animateTo(_selected ? Kv::raised : hovered() ? Kv::card : QColor(Qt::transparent));
}

void LocationRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  CardPainter{_fill.value(), Qt::transparent, radius}.paint(painter, box);

  const QSizeF flag = Flag::boxSize(flagSize);
  Flag::paint(painter, _place.flag(),
              QRectF(QPointF(padX, (box.height() - flag.height()) / 2), flag));

  const TextStyle city = Kv::disp(600, 14.5);
  const TextStyle country = Kv::body(12).withColor(Kv::muted);
  const QFontMetricsF cityMetrics(city.font), countryMetrics(country.font);
  const qreal textLeft = padX + flagSize + gap;
  // Both lines and the 2 px between them are centred as one block: heights of 18 and 15 make 35,
  // so the block starts at (58 - 35) / 2 = 11.5.
  const qreal lines = cityMetrics.height() + 2 + countryMetrics.height();
  const qreal top = (box.height() - lines) / 2;

  // The end of the row: a check for the chosen place, else its plan.
  qreal endWidth = checkSize;
  const QString plan = planWord().toUpper();
  if (_selected) {
    Glyph::paint(painter, QStringLiteral("check"),
                 QRectF(box.width() - padX - 4 - checkSize, (box.height() - checkSize) / 2,
                        checkSize, checkSize),
                 Kv::mint);
  } else {
    // A badge is as wide as its word needs, so the space left for the texts differs between the
    // plans.
    const QSizeF badge = Badge::sizeFor(plan);
    endWidth = badge.width();
    Badge::paint(painter,
                 QPointF(box.width() - padX - badge.width(), (box.height() - badge.height()) / 2),
                 plan, _place.free ? Kv::mint : Kv::gold, 0.5);
  }
  // In a selected row 360 px wide this is 360 - 58 - 12 - 18 - 14 = 258, so the text ends at 316
  // at the latest and the check starts at 326.
  const qreal textWidth = box.width() - textLeft - padX - endWidth - gap;

  painter.setFont(city.font);
  painter.setPen(city.color);
  // drawText takes the baseline at this point, hence the ascent. A city too long for the width
  // ends in an ellipsis.
  painter.drawText(QPointF(textLeft, top + cityMetrics.ascent()),
                   cityMetrics.elidedText(_place.city, Qt::ElideRight, textWidth));
  painter.setFont(country.font);
  painter.setPen(country.color);
  painter.drawText(QPointF(textLeft, top + cityMetrics.height() + 2 + countryMetrics.ascent()),
                   countryMetrics.elidedText(_place.country, Qt::ElideRight, textWidth));
}

}  // namespace kivo
