#pragma once

#include "kit/text_field.h"

namespace kivo {

// A text field that holds digits in groups (an account number): assistive tools read its
// value, and walk its text, digit by digit and group by group, not as one large number.
class DigitsField : public TextField {
  Q_OBJECT

 public:
  DigitsField(const TextStyle& style, const QString& placeholder, const QColor& placeholderColor,
              QWidget* parent = nullptr);
};

}  // namespace kivo
