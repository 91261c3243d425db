#include "kit/accessible_switch.h"

#include "kit/accessible_factory.h"
#include "kit/kv_switch.h"

namespace kivo {

AccessibleSwitch::AccessibleSwitch(KvSwitch* control)
    : AccessibleTap(control, QAccessible::CheckBox) {}

void AccessibleSwitch::install() {
  installAccessible<KvSwitch, AccessibleSwitch>();
}

KvSwitch* AccessibleSwitch::control() const {
  return static_cast<KvSwitch*>(widget());
}

QAccessible::State AccessibleSwitch::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.checkable = true;
  state.checked = control()->value();
  // Locked is a fact to read, not a control out of use: it shows what always holds.
  state.readOnly = control()->locked();
  state.focusable = !control()->locked();
  return state;
}

}  // namespace kivo
