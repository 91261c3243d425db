#pragma once

#include "kit/glyph_chip.h"

class QTimer;

namespace kivo {

// A small capsule that copies `number` to the clipboard and says "Copied" for a moment.
class CopyChip : public GlyphChip {
  Q_OBJECT

 public:
  static constexpr int copiedMs = 1600;

  explicit CopyChip(QString number, QWidget* parent = nullptr);

  void setNumber(const QString& number) { _number = number; }
  const QString& number() const { return _number; }
  bool copied() const { return _copied; }

 private:
  void _copy();
  void _setCopied(bool copied);

  QString _number;
  bool _copied = false;
  QTimer* _reset;
};

}  // namespace kivo
