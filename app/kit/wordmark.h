#pragma once

#include <QColor>
#include <QWidget>

namespace kivo {

// The product name as a logo: lower-case letters with a slash through the last one.
class Wordmark : public QWidget {
  Q_OBJECT

 public:
  // `size` is the logo's height; `background` the colour under it, which the slash's gap shows.
  Wordmark(qreal size, QColor background, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  static QString document(const QColor& background);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal _size;
  QColor _background;
};

}  // namespace kivo
