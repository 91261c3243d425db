/*
 * Offers the two billing cycles and carries a purchase from the button to the account turning Pro.
 * The state lives in a few fields (_cycle, _opening, _waiting, _error), and _sync() derives the
 * cards, the button, the waiting panel and the error line from them, so a change to these fields
 * must be followed by _sync(). _buyNow() asks the engine for a payment page and starts the timer;
 * _pollOnce() then refreshes the account until it is Pro, the polls run out or the sheet is left.
 * Both are coroutines, and the sheet may be gone when they resume.
 */
#include "screens/pro_sheet.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "data/locations.h"
#include "engine/engine.h"
#include "kit/badge.h"
#include "kit/big_button.h"
#include "kit/card_box.h"
#include "kit/icon_btn.h"
#include "kit/navigator.h"
#include "kit/open_url.h"
#include "kit/sheet_route.h"
#include "kit/spinner.h"
#include "kit/text.h"
#include "screens/pro/cycle_card.h"
#include "screens/pro/flag_strip.h"
#include "theme/kv.h"

namespace kivo {

namespace {

constexpr int side = 22;  // the sheet's inner margin

// One value shared by all sheets. A sheet reads it while it is built, so a change affects only
// sheets made later.
int& pollInterval() {
  static int ms = ProSheet::pollMs;
  return ms;
}

QString headingFor(const std::optional<Place>& wanted) {
  if (!wanted) return QStringLiteral("Every location, unlocked.");
  return wanted->city + QStringLiteral(" is a Pro location.");
}

// A row of the sheet, inset from its sides.
QHBoxLayout* inset(QVBoxLayout* column) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(side, 0, side, 0);
  row->setSpacing(10);
  column->addLayout(row);
  return row;
}

Text* wrapped(const QString& text, const TextStyle& style) {
  auto* shown = new Text(text, style);
  shown->setWrap(true);
  return shown;
}

}  // namespace

// The child widgets are made without a parent; the layouts below, installed on this sheet, take
// them over as they are added.
ProSheet::ProSheet(Engine& engine, std::optional<Place> wanted, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _poll(new QTimer(this)),
      _heading(wrapped(headingFor(wanted), Kv::disp(700, 22).withSpacing(-0.4))),
      _close(new IconBtn(
          QStringLiteral("close"),
          [this] {
            // Closes with the answer false, which showPro() passes on as "not Pro".
            if (Navigator* navigator = Navigator::of(this)) navigator->maybePop(false);
          },
          QStringLiteral("Close"), false)),
      _strip(new FlagStrip),
      _yearly(new CycleCard(QStringLiteral("Yearly"), QStringLiteral("$6.99"),
                            QStringLiteral("$83.88 a year, 30 percent off"),
                            [this] { _choose(QStringLiteral("yearly")); })),
      _monthly(new CycleCard(QStringLiteral("Monthly"), QStringLiteral("$9.99"),
                             QStringLiteral("billed every month"),
                             [this] { _choose(QStringLiteral("monthly")); })),
      _buy(new BigButton({}, {}, true, Kv::gold)),
      _waitingPanel(new CardBox(BigButton::fixedHeight / 2.0)),
      _errorText(wrapped({}, Kv::body(13).withColor(Kv::rose).withHeight(1.4))) {
  _poll->setInterval(pollInterval());
  connect(_poll, &QTimer::timeout, this, [this] { _pollOnce(); });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 18, 0, 20);
  column->setSpacing(0);

  QHBoxLayout* top = inset(column);
  top->addWidget(new Badge(QStringLiteral("PRO"), Kv::gold, 0.7), 0, Qt::AlignVCenter);
  top->addStretch(1);
  top->addWidget(_close);
  column->addSpacing(10);
  _heading->setHeading(true);
  inset(column)->addWidget(_heading);
  column->addSpacing(8);
  inset(column)->addWidget(
      wrapped(QStringLiteral("Pro opens %1 countries, three devices at once and file sharing, on "
                             "the same number. Nothing about you is asked.")
                  .arg(countryCount()),
              Kv::body(13).withHeight(1.45)));
  column->addSpacing(16);
  column->addWidget(_strip);
  column->addSpacing(16);
  QHBoxLayout* cards = inset(column);
  cards->addWidget(_yearly, 1);
  cards->addWidget(_monthly, 1);
  column->addSpacing(14);

  // The waiting panel takes the button's place and size.
  _waitingPanel->setFill(Kv::raised);
  _waitingPanel->setOutline(Qt::transparent);
  _waitingPanel->setFixedHeight(BigButton::fixedHeight);
  auto* panel = new QHBoxLayout(_waitingPanel);
  panel->setContentsMargins(18, 0, 18, 0);
  panel->setSpacing(12);
  panel->addWidget(new Spinner);
  panel->addWidget(wrapped(QStringLiteral("Finish paying in your browser. Pro appears here by "
                                          "itself."),
                           Kv::body(12.5).withColor(Kv::text).withHeight(1.35)),
                   1);
  // Button and panel share one row. _sync() shows exactly one of them, and a hidden widget takes
  // no room in a layout.
  QHBoxLayout* action = inset(column);
  action->addWidget(_buy);
  action->addWidget(_waitingPanel);
  column->addSpacing(10);
  inset(column)->addWidget(_errorText);
  column->addSpacing(4);
  auto* note = wrapped(QStringLiteral("Paid through our payment company, which asks for a card "
                                      "and an email for the receipt. Kivo never sees either. "
                                      "Cancel any time in Account."),
                       Kv::body(11.5).withColor(Kv::muted).withHeight(1.4));
  note->setAlignment(Qt::AlignHCenter);
  inset(column)->addWidget(note);
  // Gives the widgets their first state: yearly selected, the button shown, the panel and the
  // error line hidden.
  _sync();
}

ProSheet::~ProSheet() = default;

void ProSheet::setPollInterval(int ms) {
  pollInterval() = ms;
}

bool ProSheet::polling() const {
  return _poll->isActive();
}

// Closing the sheet, however it happens, stops the polling at once.
void ProSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Navigator* navigator = Navigator::of(this);
  Route* route = navigator ? navigator->routeOf(this) : nullptr;
  // A widget can be shown many times, but the route's end needs only one connection. If no route
  // is found yet, _watched stays false and the next showing tries again.
  if (!route || _watched) return;
  _watched = true;
  connect(route, &Route::finished, this, &ProSheet::_leave);
}

void ProSheet::_leave() {
  // Stopping the timer does not end a checkout or poll already waiting for its answer; the flag
  // tells those to do nothing more with the sheet.
  _left = true;
  _poll->stop();
}

void ProSheet::_choose(const QString& cycle) {
  _cycle = cycle;
  _sync();
}

// Brings all widgets in line with the fields. It can be called at any time, since it reads the
// state and changes none of it.
void ProSheet::_sync() {
  const bool yearly = _cycle == QStringLiteral("yearly");
  _yearly->setSelected(yearly);
  _monthly->setSelected(!yearly);
  if (_opening) {
    // While the page is being opened the button gets an empty action, so another tap starts
    // nothing.
    _buy->set(QStringLiteral("Opening the payment page"), {}, true, Kv::gold);
  } else {
    _buy->set(
        yearly ? QStringLiteral("Get Pro for $83.88 a year")
               : QStringLiteral("Get Pro for $9.99 a month"),
        [this] { _buyNow(); }, true, Kv::gold);
  }
  _buy->setVisible(!_waiting);
  _waitingPanel->setVisible(_waiting);
  _errorText->setText(_error.value_or(QString()));
  _errorText->setVisible(_error.has_value());
}

QCoro::Task<> ProSheet::_buyNow() {
  // One purchase at a time: a second call during the request or the wait for payment ends here.
  if (_opening || _waiting) co_return;
  // The sheet can be deleted during the co_await, so no member may be touched after it until this
  // pointer has been checked.
  const QPointer<ProSheet> self(this);
  _opening = true;
  // An error from an earlier try goes away as soon as a new one begins.
  _error.reset();
  _sync();
  const CheckoutResult result = co_await _engine.checkout(_cycle);
  if (!self) co_return;
  if (result.failed()) {
    _error = result.error;
  } else if (!_left) {
    openUrl(result.url);
    _waiting = true;
    // Each purchase gets the full number of polls, even after an earlier wait ran out.
    _polls = 0;
    _poll->start();
  }
  // Cleared on success and on failure alike. After a failure _waiting is still false, so _sync()
  // brings back the button with the error under it.
  _opening = false;
  _sync();
}

QCoro::Task<> ProSheet::_pollOnce() {
  // A slow answer must not pile up polls behind it.
  if (_asking) co_return;
  const QPointer<ProSheet> self(this);
  _asking = true;
  co_await _engine.refreshAccount();
  if (!self) co_return;
  // Reset before any of the returns below; left set, it would turn every later poll away at the
  // top.
  _asking = false;
  if (_left) co_return;
  Navigator* navigator = Navigator::of(this);
  if (_engine.pro() && navigator) {
    // Another sheet over this one (the new number's) closes first; the next poll comes back.
    if (navigator->top() != navigator->routeOf(this)) co_return;
    // Stopped before the pop so that no further tick can try to close the sheet again.
    _poll->stop();
    navigator->pop(true);
    co_return;
  }
  // Counts answered polls that did not close the sheet. The 150th makes _polls 150, which is not
  // above maxPolls, so the wait goes on; the 151st ends it, after about 604 seconds at 4 seconds
  // each. Ticks skipped because an answer is still due are not counted, so slow answers lengthen
  // the wait.
  if (++_polls > maxPolls) {
    _poll->stop();
    // Puts the button back in the panel's place, so a new purchase can be started.
    _waiting = false;
    _sync();
  }
}

QCoro::Task<bool> showPro(QWidget* context, Engine& engine, std::optional<Place> wanted) {
  // The engine is captured by reference and kept by the sheet, so it must outlive the sheet; the
  // place is copied.
  const std::optional<bool> answer =
      co_await showSheet<bool>(context, [&engine, wanted] { return new ProSheet(engine, wanted); });
  // A sheet that ends without an answer counts as false.
  co_return answer.value_or(false);
}

}  // namespace kivo
