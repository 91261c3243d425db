#pragma once

#include "kit/card_box.h"

namespace kivo {

class KeyedSwitcher;
class Text;

// One of the ticket's five boxes: three digits of the number, or three bullets while the
// digits are hidden. A new key brings its text in sliding up.
class DigitBox : public CardBox {
  Q_OBJECT

 public:
  static constexpr int fixedHeight = 46;

  explicit DigitBox(QWidget* parent = nullptr);

  // Shows `text` under `key`: a new key slides the text in when `animate`, else at once.
  void present(const QString& key, const QString& text, bool animate);
  // The text shown (or coming in).
  QString text() const;
  KeyedSwitcher* switcher() const { return _switcher; }

 private:
  KeyedSwitcher* _switcher;
};

}  // namespace kivo
