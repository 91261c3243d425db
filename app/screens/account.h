#pragma once

#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

namespace kivo {

class EmptyBlock;
class Engine;
class ForgetBox;
class LinkText;
class NotOnFile;
class NumberEntry;
class PlanBlock;
class SaveWarning;
class ScrollArea;
class Ticket;

// The account this PC uses: without a number, making one or entering one; with a number,
// the number on its ticket (hidden until asked), the plan and its one action, using another
// number and taking it off the PC. Draws from the engine and redraws on its notifications;
// keeps only what the screen itself shows.
class Account : public QWidget {
  Q_OBJECT

 public:
  explicit Account(Engine& engine, QWidget* parent = nullptr);
  ~Account() override;

  bool showDigits() const { return _showDigits; }
  bool entering() const { return _entering; }
  bool confirming() const { return _confirming; }
  bool making() const { return _making; }
  bool opening() const { return _opening; }
  bool forgetting() const { return _forgetting; }
  const QString& digits() const { return _digits; }
  const std::optional<QString>& error() const { return _error; }
  const std::optional<QString>& planError() const { return _planError; }

  ScrollArea* list() const { return _list; }
  EmptyBlock* emptyBlock() const { return _empty; }
  Ticket* ticket() const { return _ticket; }
  SaveWarning* saveWarning() const { return _saveWarning; }
  PlanBlock* plan() const { return _plan; }
  NumberEntry* entry() const { return _entry; }
  LinkText* useOther() const { return _useOther; }
  LinkText* takeOff() const { return _takeOff; }
  ForgetBox* confirmation() const { return _confirmation; }
  NotOnFile* notOnFile() const { return _notOnFile; }

 private:
  void _sync();
  void _openEntry();
  void _closeEntry();
  void _confirm(bool confirming);
  // Scrolls `block` into view once it is laid out.
  void _reveal(QWidget* block);
  QCoro::Task<> _make();
  QCoro::Task<> _use();
  QCoro::Task<> _renew(bool on);
  QCoro::Task<> _forget();

  Engine& _engine;
  int _listener;

  bool _showDigits = false;
  bool _entering = false;
  bool _confirming = false;
  // One flag per action, so each button tells only of its own request.
  bool _making = false;
  bool _opening = false;
  bool _forgetting = false;
  QString _digits;
  std::optional<QString> _error;
  bool _openFailed = false;  // the error is the open's, shown under the entry
  std::optional<QString> _planError;

  ScrollArea* _list;
  EmptyBlock* _empty;
  Ticket* _ticket;
  SaveWarning* _saveWarning;
  PlanBlock* _plan;
  NumberEntry* _entry;
  LinkText* _useOther;
  LinkText* _takeOff;
  ForgetBox* _confirmation;
  NotOnFile* _notOnFile;
};

}  // namespace kivo
