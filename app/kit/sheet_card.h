#pragma once

#include <QWidget>

namespace kivo {

// A sheet's card: `card` fill, hairline border, rounded corners; the content laid out inside
// and clipped to the corners. Assistive tools read it as a dialog titled by its heading.
class SheetCard : public QWidget {
  Q_OBJECT

 public:
  SheetCard(QWidget* content, qreal radius, QWidget& parent);

  QWidget* content() const { return _content; }
  // The words of the content's heading, or none.
  QString title() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _content;
  qreal _radius;
};

}  // namespace kivo
