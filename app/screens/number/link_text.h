#pragma once

#include "kit/tap.h"

namespace kivo {

// A text-only button for secondary actions: `color` at rest; ink, underlined in rose, while
// hovered. Without an action it is inert.
class LinkText : public Tap {
  Q_OBJECT

 public:
  LinkText(QString label, std::function<void()> onTap, QColor color, QWidget* parent = nullptr);

  const QString& text() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  QColor _color;
};

}  // namespace kivo
