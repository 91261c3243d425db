#pragma once

#include <QAccessible>

namespace kivo {

// Registers, once per process, a factory that answers queries for exactly `Widget`'s class
// with an `Interface` over it. Qt asks for the most derived class first, so a subclass with a
// factory of its own is never taken for its base.
template <typename Widget, typename Interface>
void installAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory([](const QString& name, QObject* object) -> QAccessibleInterface* {
      if (name != QLatin1String(Widget::staticMetaObject.className())) return nullptr;
      auto* widget = qobject_cast<Widget*>(object);
      return widget ? new Interface(widget) : nullptr;
    });
    return true;
  }();
  Q_UNUSED(installed);
}

// Whether assistive tools find `element` from its window down: a screen under a sheet is not
// there to find, and so says nothing.
inline bool reachable(QAccessibleInterface* element) {
  if (!element) return false;
  for (QAccessibleInterface* parent = element->parent();
       parent && parent->role() != QAccessible::Application; parent = parent->parent()) {
    if (parent->indexOfChild(element) < 0) return false;
    element = parent;
  }
  return true;
}

// Tells assistive tools that what `object` says has changed. With none listening nothing is
// made: Qt would build and keep an interface for every control that changes.
inline void announce(QObject* object, QAccessible::Event event) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent change(object, event);
  if (reachable(change.accessibleInterface())) QAccessible::updateAccessibility(&change);
}

// The same for a change of the states set in `changed`.
inline void announce(QObject* object, QAccessible::State changed) {
  if (!QAccessible::isActive()) return;
  QAccessibleStateChangeEvent change(object, changed);
  if (reachable(change.accessibleInterface())) QAccessible::updateAccessibility(&change);
}

}  // namespace kivo
