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

  void present(bool busy, bool entering, const std::optional<QString>& error);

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
