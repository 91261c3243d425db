/*
 * Shows a section's title and note in a line and stands for the whole section to assistive tools.
 * The rows are not its child widgets: it only keeps guarded pointers to them, and shownRows
 * filters these for each accessible query. A search therefore changes the reported children just
 * by hiding rows.
 */
#include "screens/locations/section_head.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <algorithm>

#include "kit/accessible_factory.h"
#include "kit/text.h"
#include "theme/kv.h"

namespace kivo {

namespace {

class AccessibleSection : public QAccessibleWidget {
 public:
  explicit AccessibleSection(SectionHead* section)
      : QAccessibleWidget(section, QAccessible::List) {}

  QString text(QAccessible::Text t) const override {
    // Read from the labels themselves, so a note changed by setNote is also the one read out.
    if (t == QAccessible::Name) return section().title()->text();
    if (t == QAccessible::Description) return section().note()->text();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return static_cast<int>(section().shownRows().size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<QWidget*> rows = section().shownRows();
    // An index may be out of date after a search, so one out of range gives null.
    if (index < 0 || index >= static_cast<int>(rows.size())) return nullptr;
    return QAccessible::queryAccessibleInterface(rows[static_cast<size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<QWidget*> rows = section().shownRows();
    // A null child is searched for as null; shownRows never returns one, so the result is -1.
    const auto at = std::find(rows.begin(), rows.end(), child ? child->object() : nullptr);
    return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
  }

 private:
  const SectionHead& section() const { return *static_cast<const SectionHead*>(widget()); }
};

}  // namespace

SectionHead::SectionHead(const QString& title, const QString& note, QWidget* parent)
    : QWidget(parent),
      _title(new Text(title.toUpper(), Kv::cap(Kv::mint))),
      _note(new Text(note, Kv::disp(500, 11).withColor(Kv::muted))) {
  installAccessible<SectionHead, AccessibleSection>();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 14, 4, 6);
  row->setSpacing(10);
  row->addWidget(_title);
  // The note takes all the width the title leaves.
  row->addWidget(_note, 1);
}

std::vector<QWidget*> SectionHead::shownRows() const {
  std::vector<QWidget*> shown;
  for (const QPointer<QWidget>& row : _rows) {
    // The guarded pointer turns null when a row is deleted, so such rows drop out. The rest keep
    // their order in _rows.
    if (row && !row->isHidden()) shown.push_back(row);
  }
  return shown;
}

void SectionHead::setNote(const QString& note) {
  _note->setText(note);
}

}  // namespace kivo
