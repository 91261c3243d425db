/*
 * Lays out the main screen once in the constructor and then redraws it through _sync(), which the
 * engine's listener runs on each notification. The button's look comes from buttonFor(), and its
 * action leads to the engine's disconnect() or to _connect(), which may stop at the Pro sheet
 * first. The same listener calls _maybeShowNumber(), where `_showingNumber` keeps a second sheet
 * from being scheduled. The two coroutines can outlive the widget while they wait, so they hold a
 * QPointer and check it after a sheet closes.
 */
#include "screens/home.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "globe/globe.h"
#include "kit/badge.h"
#include "kit/big_button.h"
#include "kit/icon_btn.h"
#include "kit/keyed_switcher.h"
#include "kit/move_area.h"
#include "kit/navigator.h"
#include "kit/page_route.h"
#include "kit/sheet_route.h"
#include "kit/struck.h"
#include "kit/text.h"
#include "kit/window_hooks.h"
#include "kit/wordmark.h"
#include "screens/account.h"
#include "screens/home/location_card.h"
#include "screens/home/message_line.h"
#include "screens/home/proof_chip.h"
#include "screens/home/status_pill.h"
#include "screens/locations.h"
#include "screens/number/number_made.h"
#include "screens/pro_sheet.h"
#include "screens/settings.h"
#include "theme/kv.h"

namespace kivo {

namespace {

constexpr int sideMargin = 18;

// _sync() passes its `hidden` as `up`, so the line is also mint while a connection is being
// restored.
TextStyle appearanceStyle(bool up) {
  return Kv::body(14).withWeight(500).withColor(up ? Kv::mint : Kv::text);
}

}  // namespace

Home::Home(Engine& engine, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _proBadge(new Badge(QStringLiteral("PRO"), Kv::gold, 0.7)),
      _account(new IconBtn(
          QStringLiteral("user"), [this] { _open(new Account(_engine)); },
          QStringLiteral("Account"), true)),
      _settings(new IconBtn(
          QStringLiteral("gear"), [this] { _open(new Settings(_engine)); },
          QStringLiteral("Settings"), true)),
      _hide(new IconBtn(
          QStringLiteral("tray"), [] { callHook(onHide); }, QStringLiteral("Hide to the tray"),
          true)),
      _globe(new Globe(engine)),
      _pill(new StatusPill),
      _address(new Struck(new Text({}, Kv::disp(600, 21).withSpacing(-0.3)), false)),
      _appearance(new KeyedSwitcher({KeyedSwitcher::Entry::slideUp, 0.5, Motions::medium()})),
      _proofs{new ProofChip, new ProofChip, new ProofChip},
      _card(new LocationCard([this] { _open(new Locations(_engine)); })),
      _button(new BigButton({}, {}, true, Kv::ink)),
      _message(new MessageLine) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(sideMargin, 14, sideMargin, 0);
  top->setSpacing(8);
  top->addWidget(new Wordmark(21, Kv::bg), 0, Qt::AlignVCenter);
  top->addSpacing(4);
  top->addWidget(_proBadge, 0, Qt::AlignVCenter);
  // The move area takes all the spare width, which pushes the three buttons to the right edge.
  top->addWidget(new MoveArea, 1);
  top->addWidget(_account);
  top->addWidget(_settings);
  top->addWidget(_hide);
  column->addLayout(top);

  // The globe fills its band; the state floats over the band's top-left corner.
  auto* band = new QWidget;
  auto* layers = new QGridLayout(band);
  layers->setContentsMargins(0, 0, 0, 0);
  // Globe and corner share grid cell (0, 0), so they overlap. The pill gets its parent after the
  // globe does, which stacks it on top.
  layers->addWidget(_globe, 0, 0);
  auto* corner = new QHBoxLayout;
  corner->setContentsMargins(sideMargin, 4, 0, 0);
  corner->addWidget(_pill, 0, Qt::AlignLeft | Qt::AlignTop);
  layers->addLayout(corner, 0, 0, Qt::AlignLeft | Qt::AlignTop);
  column->addSpacing(6);
  column->addWidget(band, 1);
  column->addSpacing(12);

  // The struck address reaches past its words on each side for the line's ends; its words,
  // like everything else in the band, start at the side margin.
  auto* lower = new QVBoxLayout;
  // With an overhang of 4, say, the margin here is 18 - 4 = 14. The caption and the rows below add
  // the 4 back and start at 18, and the address adds it inside its own widget.
  lower->setContentsMargins(sideMargin - Struck::overhang, 0, sideMargin - Struck::overhang, 8);
  lower->setSpacing(0);
  auto* caption = new QVBoxLayout;
  caption->setContentsMargins(Struck::overhang, 0, Struck::overhang, 5);
  caption->addWidget(new Text(QStringLiteral("YOUR LOCATION APPEARS AS"), Kv::cap()));
  lower->addLayout(caption);
  lower->addWidget(_address, 0, Qt::AlignLeft);
  auto* rest = new QVBoxLayout;
  rest->setContentsMargins(Struck::overhang, 1, Struck::overhang, 0);
  rest->setSpacing(0);
  lower->addLayout(rest);
  rest->addWidget(_appearance);
  rest->addSpacing(14);
  auto* checks = new QHBoxLayout;
  checks->setSpacing(6);
  for (ProofChip* proof : _proofs) checks->addWidget(proof, 1);
  rest->addLayout(checks);
  rest->addSpacing(14);
  rest->addWidget(_card);
  rest->addSpacing(12);
  rest->addWidget(_button);
  rest->addSpacing(4);
  rest->addWidget(_message);
  column->addLayout(lower);

  // The callback captures `this`, so the id is kept for the destructor to remove it.
  _listener = _engine.addListener([this] {
    _sync();
    _maybeShowNumber();
  });
  // The listener runs only on later notifications, so the first state has to be drawn here.
  _sync();
  // The window's content is made when it first shows, which may come after a number was made
  // from the tray: that number's sheet is still owed.
  _maybeShowNumber();
}

Home::~Home() {
  _engine.removeListener(_listener);
}

// A locked place still yields Action::connect: _connect() itself offers Pro before it connects.
// While disconnecting the button keeps a label but has no action, so a press cannot start
// anything.
Home::ButtonLook Home::buttonFor(Phase phase, bool locked) {
  switch (phase) {
    case Phase::off:
      if (locked) return {QStringLiteral("Unlock with Pro"), Kv::gold, true, Action::connect};
      return {QStringLiteral("Connect"), Kv::ink, true, Action::connect};
    case Phase::connecting:
    case Phase::checking:
      return {QStringLiteral("Cancel"), Kv::rose, false, Action::disconnect};
    case Phase::on:
      return {QStringLiteral("Disconnect"), Kv::rose, false, Action::disconnect};
    case Phase::disconnecting:
      return {QStringLiteral("Disconnecting"), Kv::rose, false, Action::none};
  }
  return {};
}

// The order is part of the meaning, since _sync() ticks these from the first one on by a plain
// count.
std::array<QString, 3> Home::checkLabels(bool freePlace) {
  return {QStringLiteral("Address hidden"), QStringLiteral("Lookups inside"),
          freePlace ? QStringLiteral("IPv6 inside") : QStringLiteral("IPv6 blocked")};
}

// The switcher gets a new Text whenever the key changes, so fetch this afresh instead of keeping
// the pointer. It is null when the child is not a Text.
Text* Home::appearance() const {
  return qobject_cast<Text*>(_appearance->child());
}

void Home::_sync() {
  const Phase phase = _engine.phase();
  const Place& place = _engine.place();
  const bool locked = !place.free && !_engine.pro();
  // Checking already counts as up, so the proofs are visible while they are being ticked off one
  // by one.
  const bool up = phase == Phase::checking || phase == Phase::on;

  _proBadge->setVisible(_engine.pro());
  _pill->setPhase(phase, _engine.restoring());

  // While a held connection is brought back nothing leaves: the real address is hidden too.
  const bool hidden = up || _engine.restoring();
  _address->child()->setText(_engine.seen().ip);
  _address->setStruck(hidden);
  // The key decides whether the line is replaced: notifications that leave it the same do not
  // start the slide again. The "me" prefix sets the person's own location apart from a place id.
  const QString key = hidden ? place.id() : QStringLiteral("me") + _engine.seen().text;
  if (key != _appearance->key()) {
    const QString line =
        hidden ? place.city + QStringLiteral(", ") + place.country : _engine.seen().text;
    _appearance->setChild(key, new Text(line, appearanceStyle(hidden)));
  }

  const std::array<QString, 3> labels = checkLabels(place.free);
  // With checks() at 2, the first two chips are ticked and the third is not. `up` sets whether
  // they show at all.
  for (int i = 0; i < 3; ++i) _proofs[i]->set(labels[i], up, i < _engine.checks());

  _card->setPlace(place, locked);

  // The person was connected and still is, as far as they asked: the way out is to disconnect.
  const ButtonLook look = buttonFor(_engine.restoring() ? Phase::on : phase, locked);
  // Stays empty for Action::none, which leaves the button with nothing to run.
  std::function<void()> action;
  // The returned task is dropped here; a QCoro task starts at once and carries on without its
  // handle.
  if (look.action == Action::connect) action = [this] { _connect(); };
  if (look.action == Action::disconnect) action = [this] { _engine.disconnect(); };
  _button->set(look.label, std::move(action), look.solid, look.color);

  _message->setText(_engine.preview() ? QStringLiteral("Design preview. No tunnel is made yet.")
                                      : _engine.message().value_or(QString()));
}

// Takes over `screen`, which arrives without a parent. If no navigator is found nothing else would
// own it, so it is deleted.
void Home::_open(QWidget* screen) {
  if (Navigator* navigator = Navigator::of(this)) {
    navigator->push(slide(screen));
  } else {
    delete screen;
  }
}

QCoro::Task<> Home::_connect() {
  const QPointer<Home> self(this);
  // A copy, so the sheet and the test before it deal with the same place even if the engine's
  // choice changes while the sheet is open.
  const Place place = _engine.place();
  if (!place.free && !_engine.pro()) {
    const bool bought = co_await showPro(this, _engine, place);
    // `self` has to be tested before `_engine` below is reached through `this`. A sheet closed
    // without a purchase ends the attempt.
    if (!self || !bought) co_return;
  }
  co_await _engine.connect();
}

void Home::_maybeShowNumber() {
  if (!_engine.fresh() || _showingNumber) return;
  // Set before the timer is started, not when the sheet opens: further notifications in between
  // would each schedule a sheet of their own.
  _showingNumber = true;
  // After the frame that the notification is drawing; dropped if Home is gone by then.
  QTimer::singleShot(0, this, [this] { _showNumber(); });
}

QCoro::Task<> Home::_showNumber() {
  const QPointer<Home> self(this);
  // The sheet's builder captures the engine through this local and so does not depend on `this`.
  Engine& engine = _engine;
  co_await showSheet<bool>(this, [&engine] { return new NumberMade(engine); });
  // Closed however it closed: the number counts as seen. A Home gone meanwhile (the window
  // closing) leaves the engine alone.
  if (!self) co_return;
  // Fresh is cleared while `_showingNumber` still blocks. In the reverse order, a notification
  // sent by setFresh() or just before it could find both conditions met and open the sheet again.
  engine.setFresh(false);
  _showingNumber = false;
}

}  // namespace kivo
