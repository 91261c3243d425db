/*
 * Declares a status text and one button that follow the engine's phase.
 */
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kivo {

class Engine;

// The window's root control.
class KivoApp : public QWidget {
  Q_OBJECT

 public:
  explicit KivoApp(Engine& engine, QWidget* parent = nullptr);
  ~KivoApp() override;

 private:
  void _sync();

  // Must outlive the widget, whose destructor uses it.
  Engine& _engine;
  int _listener;
  QLabel* _status;
  QPushButton* _button;
};

}  // namespace kivo
