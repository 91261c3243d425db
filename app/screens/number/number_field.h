#pragma once

#include <QStringList>
#include <functional>

#include "kit/card_box.h"

namespace kivo {

class TextField;

// The entry field of a 15-digit account number: groups the digits by three as they are
// typed or pasted. Reports the digits without spaces after every edit and on Enter; its
// outline is rose with an error, mint while it has the focus, else the hairline. Undo and
// redo step through its edits.
class NumberField : public CardBox {
  Q_OBJECT

 public:
  static constexpr int fixedHeight = 56;
  static constexpr qreal outlineWidth = 1.2;

  NumberField(std::function<void(QString)> onChanged, std::function<void(QString)> onSubmitted,
              bool error = false, QWidget* parent = nullptr);

  void setError(bool error);
  bool error() const { return _error; }
  TextField* field() const { return _field; }
  // The digits, without spaces.
  QString digits() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _restyle();
  void _step(QStringList& from, QStringList& to);

  std::function<void(QString)> _onChanged;
  std::function<void(QString)> _onSubmitted;
  bool _error;
  TextField* _field;
  QString _shown;          // the text as the last change left it
  QStringList _undo;       // earlier texts, the latest last
  QStringList _redo;       // texts undone, the latest undone last
  bool _edited = false;    // the change under way is the person's edit
  bool _stepping = false;  // the change under way is an undo or redo
};

}  // namespace kivo
