#pragma once

#include <QLineEdit>

#include "theme/kv.h"

namespace kivo {

// A single-line text field in the client's look: no frame or fill of its own (the owner
// draws the box), typed text in `style`, the placeholder in `placeholderColor`, a mint
// selection and caret.
class TextField : public QLineEdit {
  Q_OBJECT

 public:
  TextField(const TextStyle& style, const QString& placeholder, const QColor& placeholderColor,
            QWidget* parent = nullptr);

 signals:
  // Enter or Return was pressed, with the text as it stands.
  void submitted(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kivo
