#pragma once

#include <QAccessibleWidget>

namespace kivo {

class Text;

// A painted text as static text (or a heading) whose name is the words it shows.
class AccessibleText : public QAccessibleWidget {
 public:
  explicit AccessibleText(Text* text);

  static void install();

  QAccessible::Role role() const override;
  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;
};

}  // namespace kivo
