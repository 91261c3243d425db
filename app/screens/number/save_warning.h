#pragma once

#include "kit/card_box.h"

namespace kivo {

// The fixed warning that the account number is the only key to the account.
class SaveWarning : public CardBox {
  Q_OBJECT

 public:
  explicit SaveWarning(QWidget* parent = nullptr);
};

}  // namespace kivo
