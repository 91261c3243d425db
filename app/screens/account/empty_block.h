#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace kivo {

class BigButton;
class LinkText;
class Text;

// The face of the account screen without a number: a card that says what the number is,
// makes one, or leads to entering one; under it the failure of the last make.
class EmptyBlock : public QWidget {
  Q_OBJECT

 public:
  EmptyBlock(std::function<void()> onMake, std::function<void()> onHaveNumber,
             QWidget* parent = nullptr);

  // `making`: a make is under way; `requesting`: a make or an open is. `note` shows under the
  // card: the failure of the last make, or what stands in the way of one.
  void present(bool making, bool requesting, bool entering, const std::optional<QString>& note);

  BigButton* makeButton() const { return _make; }
  LinkText* haveNumber() const { return _haveNumber; }
  Text* error() const { return _error; }

 private:
  std::function<void()> _onMake;
  BigButton* _make;
  LinkText* _haveNumber;
  Text* _error;
};

}  // namespace kivo
