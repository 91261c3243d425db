#include "screens/account.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "kit/screen_head.h"
#include "kit/scroll_area.h"
#include "screens/account/empty_block.h"
#include "screens/account/forget_box.h"
#include "screens/account/not_on_file.h"
#include "screens/account/number_entry.h"
#include "screens/account/plan_block.h"
#include "screens/account/ticket.h"
#include "screens/number/link_text.h"
#include "screens/number/save_warning.h"
#include "screens/pro_sheet.h"
#include "theme/kv.h"

namespace kivo {

Account::Account(Engine& engine, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _list(new ScrollArea),
      _empty(new EmptyBlock([this] { _make(); }, [this] { _openEntry(); })),
      _ticket(new Ticket([this] {
        _showDigits = !_showDigits;
        _sync();
      })),
      _saveWarning(new SaveWarning),
      _plan(new PlanBlock([this] { showPro(this, _engine); }, [this](bool on) { _renew(on); })),
      _entry(new NumberEntry(
          [this](const QString& digits) {
            _digits = digits;
            _sync();
          },
          [this] { _use(); }, [this] { _closeEntry(); })),
      _useOther(new LinkText(
          QStringLiteral("Use a different number on this PC"), [this] { _openEntry(); }, Kv::mint)),
      _takeOff(new LinkText(
          QStringLiteral("Take the number off this PC"), [this] { _confirm(true); }, Kv::muted)),
      _confirmation(new ForgetBox([this] { _forget(); }, [this] { _confirm(false); })),
      _notOnFile(new NotOnFile) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 18, 0);
  column->setSpacing(14);
  column->addWidget(new ScreenHead(QStringLiteral("Account")));

  auto* content = new QWidget;
  auto* blocks = new QVBoxLayout(content);
  blocks->setContentsMargins(0, 4, 6, 22);
  blocks->setSpacing(16);
  blocks->addWidget(_empty);
  blocks->addWidget(_ticket);
  blocks->addWidget(_saveWarning);
  blocks->addWidget(_plan);
  // The ways to another number or to none sit close together, as one group.
  auto* ways = new QVBoxLayout;
  ways->setSpacing(4);
  ways->addWidget(_entry);
  ways->addWidget(_useOther, 0, Qt::AlignLeft);
  ways->addWidget(_takeOff, 0, Qt::AlignLeft);
  ways->addWidget(_confirmation);
  blocks->addLayout(ways);
  blocks->addSpacing(8);
  blocks->addWidget(_notOnFile);
  blocks->addStretch(1);
  _list->setWidget(content);
  // Has to follow `setWidget`, since QScrollArea turns the content's fill on there.
  content->setAutoFillBackground(false);
  column->addWidget(_list, 1);

  // Listening starts before the refresh below, so a notification it causes is drawn.
  _listener = _engine.addListener([this] { _sync(); });
  _sync();
  // The plan is read afresh each time the screen opens.
  _engine.refreshAccount();
}

Account::~Account() {
  // The callback holds a plain `this`; left registered, it would run on a destroyed screen.
  _engine.removeListener(_listener);
}

namespace {

QString unreadableNote(const QString& name) {
  return QStringLiteral("Your account file on this PC could not be read. Kivo kept it as ") + name +
         QStringLiteral(", untouched. Enter your number, or make a new one.");
}

}  // namespace

// Sets each block's visibility and content from scratch, so it may run at any time and in any
// order with the handlers.
void Account::_sync() {
  const std::optional<QString>& number = _engine.number();
  const bool held = number.has_value();
  // A make and an open never run side by side.
  const bool requesting = _making || _opening;
  // Making and opening share `_error`, and `_openFailed` says whose it is: after a failed open the
  // entry shows it and the empty block does not. The note on an unreadable file appears only when
  // no make error takes its place.
  std::optional<QString> makeNote = _openFailed ? std::nullopt : _error;
  if (!makeNote && _engine.unreadableAccount())
    makeNote = unreadableNote(*_engine.unreadableAccount());
  _empty->setVisible(!held);
  _empty->present(_making, requesting, _entering, makeNote);
  _ticket->setVisible(held);
  _saveWarning->setVisible(held);
  // Only with a number held, as `number` is empty otherwise.
  if (held) _ticket->present(*number, _showDigits);
  _plan->setVisible(held);
  _plan->present(_engine, _planError);
  _entry->setVisible(_entering);
  _entry->present(_opening, requesting, _digits, _openFailed ? _error : std::nullopt);
  _useOther->setVisible(held && !_entering);
  _takeOff->setVisible(held && !_confirming);
  _confirmation->setVisible(held && _confirming);
  _confirmation->present(_forgetting);
}

void Account::_openEntry() {
  _entering = true;
  _sync();
  _reveal(_entry);
}

// Clearing the error too keeps an old failure from showing when the entry opens again.
void Account::_closeEntry() {
  _entering = false;
  _digits.clear();
  _error.reset();
  _sync();
}

void Account::_confirm(bool confirming) {
  _confirming = confirming;
  _sync();
  if (confirming) _reveal(_confirmation);
}

void Account::_reveal(QWidget* block) {
  const QPointer<QWidget> shown(block);
  // The block has only just been made visible; the zero timer lets the layout place it before it
  // is measured. By then it may be hidden again or gone.
  QTimer::singleShot(0, this, [this, shown] {
    if (!shown || !shown->isVisible()) return;
    const int bottom = shown->mapTo(_list->widget(), QPoint(0, shown->height())).y();
    const int top = shown->mapTo(_list->widget(), QPoint(0, 0)).y();
    const int view = _list->viewport()->height();
    const int now = _list->verticalScrollBar()->value();
    // Scrolls only when the block's end, with 12 pixels of margin, lies below the view. With a
    // view of 400 at 0, a block from 380 to 480 gives min(368, 92) = 92, which just fits its end.
    // One from 380 to 980 gives min(368, 592) = 368, so a block taller than the view shows its
    // start.
    if (bottom + 12 > now + view) _list->glideTo(std::min(top - 12, bottom + 12 - view));
  });
}

QCoro::Task<> Account::_make() {
  if (_making || _opening) co_return;
  // Turns null if the screen is destroyed during the await; after that no member may be touched.
  const QPointer<Account> self(this);
  _making = true;
  _error.reset();
  // The person asks for a new number with the note of the file set aside in front of them.
  _engine.allowNewNumber();
  _sync();
  const Engine::ErrorText answer = co_await _engine.makeNumber();
  if (!self) co_return;
  _making = false;
  _error = answer;
  // The error, if there is one, is now the make's, even when an earlier open had failed.
  _openFailed = false;
  // A new number appears with its digits uncovered; a failure leaves them hidden.
  _showDigits = !answer.has_value();
  _sync();
}

QCoro::Task<> Account::_use() {
  // Enter in the field may come while a request is still under way.
  if (_making || _opening) co_return;
  const QPointer<Account> self(this);
  _opening = true;
  _error.reset();
  _sync();
  const Engine::ErrorText answer = co_await _engine.useNumber(_digits);
  if (!self) co_return;
  _opening = false;
  _error = answer;
  _openFailed = answer.has_value();
  // A failed open keeps the entry and its digits, so they can be corrected and sent again.
  if (!answer) {
    _entering = false;
    _digits.clear();
  }
  _sync();
}

QCoro::Task<> Account::_renew(bool on) {
  const QPointer<Account> self(this);
  const Engine::ErrorText answer = co_await _engine.setRenewal(on);
  if (!self) co_return;
  // Kept apart from `_error`, so a renewal failure shows in the plan block alone; a success clears
  // it.
  _planError = answer;
  _sync();
}

QCoro::Task<> Account::_forget() {
  // Forgetting may first disconnect: a second tap meanwhile would forget again.
  if (_forgetting) co_return;
  const QPointer<Account> self(this);
  _forgetting = true;
  _sync();
  // No answer is read: the confirmation closes either way, and `_sync` asks the engine whether a
  // number is still held.
  co_await _engine.forgetNumber();
  if (!self) co_return;
  _forgetting = false;
  _confirming = false;
  _sync();
}

}  // namespace kivo
