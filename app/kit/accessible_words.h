#pragma once

#include <QAccessibleWidget>

namespace kivo {

// A painted control read as words, with no parts of its own: a role, and a name read from the
// control each time it is asked (`words`, a member function of `Widget` returning its text).
template <typename Widget, QAccessible::Role kind, auto words>
class AccessibleWords : public QAccessibleWidget {
 public:
  explicit AccessibleWords(Widget* widget) : QAccessibleWidget(widget, kind) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return (control().*words)();
    return QAccessibleWidget::text(t);
  }
  // Without words there is nothing to read (a message line with no message).
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (text(QAccessible::Name).isEmpty()) state.invisible = true;
    return state;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

 protected:
  const Widget& control() const { return *static_cast<const Widget*>(widget()); }
};

}  // namespace kivo
