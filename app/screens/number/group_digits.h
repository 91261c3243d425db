#pragma once

#include <QValidator>

namespace kivo {

// The number field's formatter: whatever an edit proposes (typing, pasting, deleting in the
// middle), the field keeps its first 15 digits, grouped by three, with the caret at the end.
class GroupDigits : public QValidator {
  Q_OBJECT

 public:
  static constexpr int maxDigits = 15;

  using QValidator::QValidator;

  // The text the field shows for the proposed `text`.
  static QString format(const QString& text);

  State validate(QString& input, int& pos) const override;
};

}  // namespace kivo
