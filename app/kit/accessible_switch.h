#pragma once

#include "kit/accessible_tap.h"

namespace kivo {

class KvSwitch;

// The switch as a toggle with its state; a locked one is read-only and cannot be toggled.
class AccessibleSwitch : public AccessibleTap {
 public:
  explicit AccessibleSwitch(KvSwitch* control);

  static void install();

  QAccessible::State state() const override;

 protected:
  QString mainAction() const override { return toggleAction(); }

 private:
  KvSwitch* control() const;
};

}  // namespace kivo
