#pragma once

#include <QWidget>
#include <array>
#include <functional>

namespace kivo {

class CopyChip;
class DigitBox;
class GlyphChip;

// The account number on a ticket: a stub reading "KIVO ACCOUNT" up its side, and the number
// in five boxes of three, hidden behind bullets until asked, with a way to show it and to
// copy it.
class Ticket : public QWidget {
  Q_OBJECT

 public:
  static constexpr int groups = 5;
  static constexpr int stubWidth = 34;
  static constexpr qreal radius = 16;
  static inline const QString hidden = QStringLiteral("\u2022\u2022\u2022");

  explicit Ticket(std::function<void()> onToggle, QWidget* parent = nullptr);

  void present(const QString& number, bool showDigits);

  DigitBox* box(int index) const { return _boxes[index]; }
  GlyphChip* toggle() const { return _toggle; }
  CopyChip* copyChip() const { return _copy; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<DigitBox*, groups> _boxes;
  GlyphChip* _toggle;
  CopyChip* _copy;
  QString _number;
  bool _drawn = false;  // painted since the number was last set
};

}  // namespace kivo
