#pragma once

#include <QAccessibleWidget>

namespace kivo {

class Tap;

// A pressable element as assistive tools see it: a button with its label, the words (and
// spoken glyphs) it shows as its description, a press action while it acts, and unavailable while
// it does not (the busy states).
class AccessibleTap : public QAccessibleWidget {
 public:
  explicit AccessibleTap(Tap* tap, QAccessible::Role role = QAccessible::Button);

  static void install();

  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& action) override;

 protected:
  Tap* tap() const;
  // The action that `press` stands for in this control.
  virtual QString mainAction() const { return pressAction(); }
};

}  // namespace kivo
