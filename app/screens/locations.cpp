/*
 * Shows the catalogue as rows, filters them by the search text and passes a chosen place to the
 * engine. Typing and showing the screen both run _redraw, which sets what is visible; shownRows
 * reads that back, so submitting the search acts on what the list shows. A tap or a submit runs
 * _pick, which may wait for the Pro sheet before it selects, connects and closes the screen.
 */
#include "screens/locations.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "data/locations.h"
#include "engine/engine.h"
#include "kit/accessible_factory.h"
#include "kit/card_box.h"
#include "kit/glyph.h"
#include "kit/navigator.h"
#include "kit/screen_head.h"
#include "kit/scroll_area.h"
#include "kit/text.h"
#include "kit/text_field.h"
#include "screens/locations/location_row.h"
#include "screens/locations/result_list.h"
#include "screens/locations/section_head.h"
#include "screens/pro_sheet.h"
#include "theme/kv.h"

namespace kivo {

namespace {

// Agrees with locked(): in preview the note offers Pro even when the engine reports it as owned.
QString proNote(const Engine& engine) {
  if (!engine.preview() && engine.pro())
    return QStringLiteral("%1 countries, unlocked").arg(countryCount());
  return QStringLiteral("%1 countries. Tap one to unlock Pro").arg(countryCount());
}

// A free place is never locked. The others are open only with Pro and outside preview.
bool locked(const Engine& engine, const Place& place) {
  if (place.free) return false;
  return engine.preview() || !engine.pro();
}

}  // namespace

Locations::Locations(Engine& engine, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _search(new TextField(Kv::body(14.5).withColor(Kv::ink),
                            QStringLiteral("Search a city or a country"), Kv::muted)),
      _list(new ScrollArea),
      _empty(new Text(QStringLiteral("No city or country matches that."),
                      Kv::body(14).withColor(Kv::muted))),
      _freeSection(
          new SectionHead(QStringLiteral("Free"), QStringLiteral("No data cap, on every plan"))),
      _proSection(new SectionHead(QStringLiteral("Pro"), proNote(engine))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 18, 0);
  column->setSpacing(14);
  column->addWidget(new ScreenHead(QStringLiteral("Location")));

  auto* box = new CardBox(14);
  box->setFixedHeight(48);
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(14, 0, 14, 0);
  boxRow->setSpacing(10);
  boxRow->addWidget(new Glyph(QStringLiteral("search"), 18, Kv::muted));
  boxRow->addWidget(_search, 1);
  _search->setAccessibleName(QStringLiteral("Search a city or a country"));
  column->addWidget(box);

  // Every row is made once; a search only shows and hides them.
  auto* content = new ResultList;
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(0, 0, 6, 18);
  rows->setSpacing(2);
  // Called once per plan, so that each head is followed by its own rows in the layout.
  const auto addRows = [&](SectionHead* section, bool free) {
    rows->addWidget(section);
    for (const Place& place : places()) {
      if (place.free != free) continue;
      // The lambda keeps its own copy of the place, since it runs long after the loop.
      auto* row = new LocationRow(place, [this, place] { _pick(place); });
      // Linked both ways: the row names its section as accessible parent, and the section lists
      // the row as a child.
      row->setSection(section);
      section->addRow(row);
      _rows.push_back(row);
      rows->addWidget(row);
    }
  };
  addRows(_freeSection, true);
  addRows(_proSection, false);
  // Takes up the spare height, so that a few matches stay together at the top.
  rows->addStretch(1);
  _list->setWidget(content);
  content->setAutoFillBackground(false);
  // Rows in catalogue order, whatever their section: Enter picks the first match.
  std::stable_sort(_rows.begin(), _rows.end(), [](LocationRow* a, LocationRow* b) {
    const auto& all = places();
    const auto index = [&](const Place& p) {
      return std::find(all.begin(), all.end(), p) - all.begin();
    };
    return index(a->place()) < index(b->place());
  });

  _empty->setAlignment(Qt::AlignCenter);
  _empty->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  column->addWidget(_list, 1);
  column->addWidget(_empty, 1);

  setTabOrder(_search, _list);
  connect(_search, &QLineEdit::textChanged, this, &Locations::_redraw);
  connect(_search, &TextField::submitted, this, [this] {
    // No match means nothing happens; with an empty search all rows show, so the first place of
    // the catalogue is picked.
    const std::vector<LocationRow*> shown = shownRows();
    if (!shown.empty()) _pick(shown.front()->place());
  });
  _redraw();
}

// Case and outer spaces do not count: " PAR " becomes "par" and finds a city named Paris. An empty
// or blank search finds every place.
std::vector<Place> Locations::matches(const QString& search) {
  const QString query = search.trimmed().toLower();
  std::vector<Place> found;
  for (const Place& place : places()) {
    if (query.isEmpty() || place.city.toLower().contains(query) ||
        place.country.toLower().contains(query))
      found.push_back(place);
  }
  return found;
}

std::vector<LocationRow*> Locations::shownRows() const {
  std::vector<LocationRow*> shown;
  for (LocationRow* row : _rows) {
    // isHidden() tells only whether the row itself was hidden; isVisible() would be false for
    // every row while the screen is not on show.
    if (!row->isHidden()) shown.push_back(row);
  }
  return shown;
}

void Locations::_redraw() {
  const std::vector<Place> found = matches(_search->text());
  bool anyFree = false, anyPro = false;
  for (LocationRow* row : _rows) {
    const bool shown = std::find(found.begin(), found.end(), row->place()) != found.end();
    row->setVisible(shown);
    row->setSelected(row->place().id() == _engine.place().id());
    // The inner choice yields one of the two flags itself, and that flag is set.
    if (shown) (row->place().free ? anyFree : anyPro) = true;
  }
  _freeSection->setVisible(anyFree);
  _proSection->setVisible(anyPro);
  // Read again each time, as the plan may have changed since the head was made.
  _proSection->setNote(proNote(_engine));
  _list->setVisible(!found.empty());
  _empty->setVisible(found.empty());
  // Comes last, so that a listener asking for the children finds the new set.
  announce(_list->widget(), QAccessible::ObjectReorder);
}

void Locations::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The chosen place or the plan may have changed while the screen was hidden.
  _redraw();
  _search->setFocus(Qt::OtherFocusReason);
}

// The arrows and page keys scroll the list while the search field has the focus.
void Locations::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      QCoreApplication::sendEvent(_list, event);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// The place is taken by value, so the coroutine keeps its own copy while it waits for the sheet.
QCoro::Task<> Locations::_pick(Place place) {
  const QPointer<Locations> self(this);
  if (locked(_engine, place)) {
    const bool bought = co_await showPro(this, _engine, place);
    // The screen may be deleted during the wait, so `self` is tested before any member is used.
    // Without a purchase the selection stays as it was.
    if (!self || !bought) co_return;
  }
  _engine.select(place);
  // In any other phase this method only selects and leaves the connection to the engine.
  if (_engine.phase() == Phase::off) _engine.connect();
  Navigator* navigator = Navigator::of(this);
  // Closes only this screen: if another route is on top by now, maybePop would act on that one.
  if (navigator && navigator->top() == navigator->routeOf(this)) navigator->maybePop();
}

}  // namespace kivo
