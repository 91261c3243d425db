/*
 * Shows one place as a tappable card whose content and colours change separately. setPlace() swaps
 * the flag and city through keyed switchers when the place's id changes, and refreshes the plan
 * line and lock on every call. Hovering goes through onStateChanged() to _restyle(), which sets
 * new targets for two animated colours; their ticks call update(), and paintEvent() draws whatever
 * values they have reached.
 */
#include "screens/home/location_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/card_painter.h"
#include "kit/flag.h"
#include "kit/glyph.h"
#include "kit/keyed_switcher.h"
#include "kit/text.h"
#include "theme/kv.h"

namespace kivo {

namespace {
constexpr qreal radius = 16;
constexpr int padX = 14;
constexpr int padY = 12;
constexpr qreal flagSize = 34;
constexpr qreal flagGrowth = 0.86;  // a new flag grows in from this size
constexpr int lockSize = 16;
constexpr int chevSize = 18;
}  // namespace

LocationCard::LocationCard(std::function<void()> onTap, QWidget* parent)
    : Tap(parent),
      _flag(new KeyedSwitcher({KeyedSwitcher::Entry::grow, flagGrowth, Motions::medium()})),
      _city(new KeyedSwitcher({KeyedSwitcher::Entry::fade, 0, Motions::medium()})),
      _plan(new Text({}, Kv::body(12.5).withColor(Kv::muted))),
      _lock(new Glyph(QStringLiteral("lock"), lockSize, Kv::gold)),
      _fill(Motions::quick(), [this] { update(); }),
      _outline(Motions::quick(), [this] { update(); }) {
  setLabel(QStringLiteral("Choose a location"));
  _lock->setSpoken(true);
  setOnTap(std::move(onTap));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Mouse events pass through the switchers to the card, which handles the tap and the hover as a
  // whole.
  for (QWidget* part : {static_cast<QWidget*>(_flag), static_cast<QWidget*>(_city)})
    part->setAttribute(Qt::WA_TransparentForMouseEvents);

  // The flag's widget leaves room for its shadow; the card's padding counts from the flag.
  const QMargins room = Flag::shadowMargins();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(padX - room.left(), padY, padX + 2, padY);
  // The shadow's room already counts towards the gap of 12: with 4 pixels of room on the right,
  // the spacing is 8.
  row->setSpacing(12 - room.right());
  row->addWidget(_flag, 0, Qt::AlignVCenter);
  auto* words = new QVBoxLayout;
  words->setContentsMargins(0, 0, 0, 0);
  words->setSpacing(2);
  words->addWidget(_city);
  words->addWidget(_plan);
  row->addLayout(words, 1);
  // The layout's own spacing is added to this, so it is taken off first: at a spacing of 8, 4 more
  // make 12. The chevron's gap below is made up to 10 the same way.
  row->addSpacing(12 - row->spacing());
  row->addWidget(_lock, 0, Qt::AlignVCenter);
  row->addSpacing(10 - row->spacing());
  row->addWidget(new Glyph(QStringLiteral("chev"), chevSize, Kv::muted), 0, Qt::AlignVCenter);
  _restyle();
  // _restyle() has only started the animations; jumping to their targets lets the card first
  // appear in its resting colours.
  _fill.jumpTo(_fill.target());
  _outline.jumpTo(_outline.target());
}

Text* LocationCard::city() const {
  return qobject_cast<Text*>(_city->child());
}

void LocationCard::setPlace(const Place& place, bool locked) {
  if (place.id() != _placeId) {
    _placeId = place.id();
    _flag->setChild(_placeId, new Flag(place.flag(), flagSize));
    _city->setChild(_placeId, new Text(place.city, Kv::disp(600, 15.5)));
  }
  // Outside the id test because `locked` can change with the account while the place stays the
  // same.
  _plan->setText(place.country +
                 (place.free ? QStringLiteral(" \u00B7 Free") : QStringLiteral(" \u00B7 Pro")));
  _plan->setColor(locked ? Kv::gold : Kv::muted);
  _lock->setVisible(locked);
}

void LocationCard::onStateChanged() {
  _restyle();
}

qreal LocationCard::focusRadius() const {
  return radius;
}

void LocationCard::_restyle() {
  _fill.animateTo(hovered() ? Kv::raised : Kv::card);
  _outline.animateTo(hovered() ? Kv::muted : Kv::line);
}

void LocationCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  CardPainter{_fill.value(), _outline.value(), radius}.paint(painter, QRectF(rect()));
}

}  // namespace kivo
