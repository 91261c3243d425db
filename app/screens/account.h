#pragma once

#include <QWidget>

namespace kivo {

class Engine;

// The account this PC uses: make or enter a number, or see it on its ticket with the plan.
class Account : public QWidget {
  Q_OBJECT

 public:
  explicit Account(Engine& engine, QWidget* parent = nullptr);
  ~Account() override;

 private:
  Engine& _engine;
};

}  // namespace kivo
