#pragma once

#include <QWidget>

namespace kivo {

// The engine's last failure or note under the big button, centred in gold. It keeps one
// height, 30 pixels, whatever it shows: a text too long for one line takes a second, and
// only what does not fit in two is cut with an ellipsis.
class MessageLine : public QWidget {
  Q_OBJECT

 public:
  static constexpr int boxHeight = 30;

  explicit MessageLine(QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return _text; }
  QColor color() const;
  // The lines as drawn at the present width.
  QStringList lines() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
};

}  // namespace kivo
