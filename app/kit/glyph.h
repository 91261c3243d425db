#pragma once

#include <QColor>
#include <QWidget>

namespace kivo {

// "#" and the colour's red, green and blue as six lower-case hex digits; alpha is dropped.
QString _hex(const QColor& color);
// The gear icon's body, computed once.
const QString& _gearPath();

// An icon of the client's table, drawn from SVG in one colour.
class Glyph : public QWidget {
  Q_OBJECT

 public:
  Glyph(QString name, qreal size, QColor color, QWidget* parent = nullptr);

  void setName(const QString& name);
  void setColor(const QColor& color);
  // Read out by its name where it says something the words beside it do not (a lock); other
  // glyphs are decoration and are not read.
  void setSpoken(bool spoken) { _spoken = spoken; }
  QString spoken() const { return _spoken ? _name : QString(); }
  QSize sizeHint() const override;

  // The complete 24 × 24 SVG document of icon `name` in `color`; no shapes for an unknown name.
  static QString document(const QString& name, const QColor& color);
  // Draws the icon into `box`, fitted and centred.
  static void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _name;
  qreal _size;
  QColor _color;
  bool _spoken = false;
};

}  // namespace kivo
