#pragma once

#include <QWidget>

#include "theme/kv.h"

namespace kivo {

// One line of text turned a quarter turn, read from bottom to top (or top to bottom): for
// narrow upright strips, like the stub of a ticket.
class RotatedText : public QWidget {
  Q_OBJECT

 public:
  enum class Reading { upwards, downwards };

  RotatedText(QString text, TextStyle style, Reading reading = Reading::upwards,
              QWidget* parent = nullptr);

  const QString& text() const { return _text; }
  void setText(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  TextStyle _style;
  Reading _reading;
};

}  // namespace kivo
