/*
 * Lets assistive tools read and edit the field in its spoken form. The field alone holds text,
 * caret and selection; toRead and toShown turn its positions into offsets of the read text and
 * back, asking Text::digitsSpoken for a new position table each time, so no mapping can go stale
 * after an edit. The field's constructor registers the interface.
 */
#include "kit/digits_field.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <algorithm>

#include "kit/accessible_factory.h"
#include "kit/text.h"

namespace kivo {

namespace {

// The field as an editable text whose text is what is read ("5 1 8, 2 0 4"): offsets, the caret
// and the selection are those of the read text, mapped to and from the field's own.
class AccessibleDigitsField : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
 public:
  explicit AccessibleDigitsField(DigitsField* field)
      : QAccessibleWidget(field, QAccessible::EditableText) {}

  // The result is an untyped pointer and each base lies at its own address in the object, so the
  // cast to the exact interface must come before the type is lost.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return spoken();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !field().isReadOnly();
    state.selectableText = true;
    return state;
  }

  QString text(int startOffset, int endOffset) const override {
    // Offsets in the wrong order read as nothing; without this, 5 and 4 would give mid() a length
    // of -1, which means the whole rest.
    if (startOffset > endOffset) return {};
    return spoken().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(spoken().size()); }
  int cursorPosition() const override { return toRead(field().cursorPosition()); }
  void setCursorPosition(int position) override { field().setCursorPosition(toShown(position)); }
  int selectionCount() const override { return field().hasSelectedText() ? 1 : 0; }
  void selection(int index, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (index != 0 || !field().hasSelectedText()) return;
    *startOffset = toRead(field().selectionStart());
    *endOffset = toRead(field().selectionEnd());
  }
  void setSelection(int index, int startOffset, int endOffset) override {
    if (index != 0) return;
    const int start = toShown(startOffset);
    // QLineEdit takes a start and a length, so both ends are mapped first and subtracted as shown
    // positions; a difference of read offsets would count the separators too.
    field().setSelection(start, toShown(endOffset) - start);
  }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int index) override {
    if (index == 0) field().deselect();
  }
  QRect characterRect(int offset) const override {
    const QString shown = field().text();
    const int at = toShown(offset);
    // The offset past the last character is valid for a caret but has no character to measure.
    if (at >= shown.size()) return {};
    const QFontMetrics metrics(field().font());
    const QRect box = field().contentsRect().marginsRemoved(field().textMargins());
    const QRect character(box.left() + metrics.horizontalAdvance(shown.left(at)),
                          box.center().y() - metrics.height() / 2,
                          metrics.horizontalAdvance(shown.at(at)), metrics.height());
    return QRect(field().mapToGlobal(character.topLeft()), character.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return toRead(field().cursorPositionAt(field().mapFromGlobal(point)));
  }
  // A line edit keeps its caret in view, so moving the caret there does the scrolling; the caret
  // stays at that place.
  void scrollToSubstring(int startIndex, int) override { setCursorPosition(startIndex); }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

  // An edit through assistive tools is an edit as typed: the field's formatter and its undo
  // take it as they take the person's keys.
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    const int start = toShown(startOffset);
    // insert() replaces what is selected. Equal offsets select nothing, so the text is only added;
    // an empty text only deletes.
    field().setSelection(start, toShown(endOffset) - start);
    field().insert(text);
  }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void deleteText(int startOffset, int endOffset) override {
    replaceText(startOffset, endOffset, {});
  }

 private:
  DigitsField& field() const { return *static_cast<DigitsField*>(widget()); }
  QString spoken(QList<qsizetype>* at = nullptr) const {
    return Text::digitsSpoken(field().text(), at);
  }
  // A place in the field's text as a place in the read text, and back.
  int toRead(int shown) const {
    QList<qsizetype> at;
    spoken(&at);
    // The clamp needs at least one entry in the table, for an empty field too. Its last entry
    // serves the caret position after the final character.
    return static_cast<int>(at[std::clamp<qsizetype>(shown, 0, at.size() - 1)]);
  }
  int toShown(int read) const {
    QList<qsizetype> at;
    spoken(&at);
    // Finds the first shown place at or after the read offset, so the table must ascend. With
    // places 0, 2, 4, 5, offset 1 falls on a separator and gives 1, the next character; offset 9
    // gives 3, because the search stops before the last entry and returns its index for anything
    // beyond.
    return static_cast<int>(std::lower_bound(at.begin(), at.end() - 1, read) - at.begin());
  }
};

}  // namespace

DigitsField::DigitsField(const TextStyle& style, const QString& placeholder,
                         const QColor& placeholderColor, QWidget* parent)
    : TextField(style, placeholder, placeholderColor, parent) {
  installAccessible<DigitsField, AccessibleDigitsField>();
}

}  // namespace kivo
