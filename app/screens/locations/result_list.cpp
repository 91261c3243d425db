/*
 * Gives assistive tools a tree of its own: the list's children are the visible section heads, and
 * the rows come beneath those, although the widgets are all siblings.
 */
#include "screens/locations/result_list.h"

#include <QAccessibleWidget>

#include "kit/accessible_factory.h"
#include "screens/locations/section_head.h"

namespace kivo {

namespace {

class AccessibleResults : public QAccessibleWidget {
 public:
  explicit AccessibleResults(ResultList* list) : QAccessibleWidget(list, QAccessible::Grouping) {}

  // Count, child and index each ask shown() anew, so they agree after a search.
  int childCount() const override { return list().shown().size(); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> shown = list().shown();
    if (index < 0 || index >= shown.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(shown[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    // An object that is no widget casts to null, which the list never holds, so the result is -1.
    return list().shown().indexOf(qobject_cast<QWidget*>(child->object()));
  }

 private:
  const ResultList& list() const { return *static_cast<const ResultList*>(widget()); }
};

}  // namespace

ResultList::ResultList(QWidget* parent) : QWidget(parent) {
  installAccessible<ResultList, AccessibleResults>();
}

QList<QWidget*> ResultList::shown() const {
  QList<QWidget*> parts;
  for (QObject* child : children()) {
    auto* part = qobject_cast<SectionHead*>(child);
    // isHidden() keeps the answer right while the whole screen is off show.
    if (part && !part->isHidden()) parts << part;
  }
  return parts;
}

}  // namespace kivo
