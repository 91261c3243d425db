#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace kivo {

class BigButton;
class Engine;
class PlanLine;
class Text;

// The account's plan: Free or Pro, the day Pro is paid until, the devices in use, and the
// one action that fits the plan (the Pro offer, stopping the renewal or keeping Pro going).
class PlanBlock : public QWidget {
  Q_OBJECT

 public:
  // `onRenewal` gets the renewal wanted: true to keep Pro going, false to stop it.
  PlanBlock(std::function<void()> onGetPro, std::function<void(bool)> onRenewal,
            QWidget* parent = nullptr);

  // Shows the engine's plan and the failure of the last renewal change, if any.
  void present(const Engine& engine, const std::optional<QString>& error);

  PlanLine* plan() const { return _plan; }
  PlanLine* until() const { return _until; }
  PlanLine* devices() const { return _devices; }
  BigButton* button() const { return _button; }
  Text* note() const { return _note; }
  Text* error() const { return _error; }

 private:
  std::function<void()> _onGetPro;
  std::function<void(bool)> _onRenewal;
  PlanLine* _plan;
  PlanLine* _until;
  PlanLine* _devices;
  QWidget* _action;  // the button, the note and the error
  BigButton* _button;
  Text* _note;
  Text* _error;
};

}  // namespace kivo
