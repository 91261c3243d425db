#pragma once

#include <functional>

#include "kit/card_box.h"

namespace kivo {

class LinkText;

// Asks before the number is taken off the PC: the account stays with the service and opens
// again with the number.
class ForgetBox : public CardBox {
  Q_OBJECT

 public:
  ForgetBox(std::function<void()> onYes, std::function<void()> onKeep, QWidget* parent = nullptr);

  // While the number is being taken off, "Yes, take it off" takes no more taps.
  void present(bool forgetting);

  LinkText* yes() const { return _yes; }
  LinkText* keep() const { return _keep; }

 private:
  std::function<void()> _onYes;
  LinkText* _yes;
  LinkText* _keep;
};

}  // namespace kivo
