/*
 * Strips a QLineEdit of its frame, fill and focus ring, colours it from the given style, and turns
 * the Enter keys into a signal carrying the text.
 */
#include "kit/text_field.h"

#include <QKeyEvent>

namespace kivo {

TextField::TextField(const TextStyle& style, const QString& placeholder,
                     const QColor& placeholderColor, QWidget* parent)
    : QLineEdit(parent) {
  setFrame(false);
  setFont(style.font);
  setPlaceholderText(placeholder);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setAutoFillBackground(false);
  QPalette colours = palette();
  // All three groups are set, so the colours stay the same when the window loses focus or the
  // field is disabled.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setColor(group, QPalette::Base, Qt::transparent);
    colours.setColor(group, QPalette::Window, Qt::transparent);
    colours.setColor(group, QPalette::Text, style.color);
    colours.setColor(group, QPalette::PlaceholderText, placeholderColor);
    colours.setColor(group, QPalette::Highlight, Kv::alpha(Kv::mint, 0.35));
    colours.setColor(group, QPalette::HighlightedText, Kv::ink);
  }
  setPalette(colours);
  setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
}

void TextField::keyPressEvent(QKeyEvent* event) {
  // These keys never reach QLineEdit, so its returnPressed is not emitted; accepting the event
  // also keeps it from the parent.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit submitted(text());
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace kivo
