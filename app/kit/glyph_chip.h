#pragma once

#include <QStringList>

#include "kit/animated_color.h"
#include "kit/tap.h"

namespace kivo {

// A small capsule holding a glyph and a word: outlined in the hairline at rest, filled with
// `raised` and outlined in `ink` while hovered. It is as wide as the longest of the words it
// may show, so it keeps its size when the word changes.
class GlyphChip : public Tap {
  Q_OBJECT

 public:
  explicit GlyphChip(QStringList words, QWidget* parent = nullptr);

  void setContent(const QString& glyph, const QColor& glyphColor, const QString& word);
  const QString& word() const { return _word; }

  QSize sizeHint() const override;

 protected:
  void onStateChanged() override;
  qreal focusRadius() const override { return height() / 2.0; }
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList _words;
  QString _glyph;
  QColor _glyphColor;
  QString _word;
  AnimatedColor _fill;
  AnimatedColor _outline;
};

}  // namespace kivo
