#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace kivo {

// A small label in capitals with an outline of its own colour ("PRO", "FREE").
class Badge : public QWidget {
  Q_OBJECT

 public:
  Badge(QString text, QColor color, qreal outlineAlpha, QWidget* parent = nullptr);

  const QString& text() const { return _text; }
  QSize sizeHint() const override;

  // The size a badge with `text` takes.
  static QSizeF sizeFor(const QString& text);
  // Draws a badge with its top-left corner at `at`.
  static void paint(QPainter& painter, QPointF at, const QString& text, const QColor& color,
                    qreal outlineAlpha);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  QColor _color;
  qreal _outlineAlpha;
};

}  // namespace kivo
