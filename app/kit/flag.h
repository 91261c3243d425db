#pragma once

#include <QWidget>

namespace kivo {

// A country's flag in a rounded 4:3 frame with a shadow, a thin light border and a sheen.
// The widget leaves room around the flag for its shadow; `box()` is the flag itself.
class Flag : public QWidget {
  Q_OBJECT

 public:
  // `path` is an asset key ("assets/flags/us.svg"), `size` the flag's width.
  Flag(QString path, qreal size, QWidget* parent = nullptr);

  void setPath(const QString& path);
  const QString& path() const { return _path; }
  QRectF box() const;
  qreal radius() const { return radiusFor(_size); }
  QSize sizeHint() const override;

  static QSizeF boxSize(qreal size) { return {size, size * 0.75}; }
  static qreal radiusFor(qreal size) { return size * 0.2; }
  // Room around the box for the shadow.
  static QMargins shadowMargins();
  // The flag's picture at `pixels`, covering it (cropped to fit, centred); null when the
  // file is missing.
  static QImage art(const QString& path, QSize pixels);
  // Draws the flag with its shadow; the shadow falls outside `box`.
  static void paint(QPainter& painter, const QString& path, const QRectF& box);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _path;
  qreal _size;
};

}  // namespace kivo
