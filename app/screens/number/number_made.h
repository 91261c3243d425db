#pragma once

#include <QWidget>

namespace kivo {

class BigButton;
class CopyChip;
class Engine;

// The content of the "This is your account" sheet, shown once after a number was made.
// "I have saved it" clears the engine's `fresh` and closes the sheet.
class NumberMade : public QWidget {
  Q_OBJECT

 public:
  explicit NumberMade(Engine& engine, QWidget* parent = nullptr);

  BigButton* saved() const { return _saved; }
  CopyChip* chip() const { return _chip; }

 private:
  Engine& _engine;
  CopyChip* _chip;
  BigButton* _saved;
};

}  // namespace kivo
