#pragma once

#include <QList>
#include <QWidget>

#include "theme/kv.h"

namespace kivo {

// A text in one of the theme's styles: one line cut with an ellipsis, or wrapped lines with
// the style's line height.
class Text : public QWidget {
  Q_OBJECT

 public:
  Text(QString text, TextStyle style, QWidget* parent = nullptr);

  const QString& text() const { return _text; }
  const TextStyle& style() const { return _style; }
  void setText(const QString& text);
  void setStyle(const TextStyle& style);
  void setColor(const QColor& color);
  void setAlignment(Qt::Alignment alignment);
  void setWrap(bool wrap);
  // Read out as a heading: the title of its screen or sheet.
  void setHeading(bool heading) { _heading = heading; }
  bool heading() const { return _heading; }
  // Read out digit by digit, group by group (an account number), not as one large number.
  void setSpokenAsDigits(bool digits) { _digits = digits; }
  // What assistive tools read: the text, or its digits one by one.
  QString spoken() const;
  // "123 45" read as "1 2 3, 4 5"; words without digits stay as they are. With `at`, also
  // where each character of `text` (and its end) lies in what is read.
  static QString digitsSpoken(const QString& text, QList<qsizetype>* at = nullptr);
  // Drawn opacity, for controls that fade their text.
  void setOpacity(qreal opacity);
  qreal opacity() const { return _opacity; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return _wrap; }
  int heightForWidth(int width) const override;

  // Draws the text as the widget shows it, into `box`.
  void paintText(QPainter& painter, const QRectF& box) const;

 signals:
  // Text, style, colour or opacity changed.
  void changed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal _lineHeight() const;
  void _changed();

  QString _text;
  TextStyle _style;
  Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
  bool _wrap = false;
  qreal _opacity = 1.0;
  bool _heading = false;
  bool _digits = false;
};

}  // namespace kivo
