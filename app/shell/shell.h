#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

class QWidget;

namespace kivo {

class Engine;

// Owns what is done to the main window as a whole: placing, showing, hiding.
class Shell : public QObject {
  Q_OBJECT

 public:
  Shell(Engine& engine, QWidget& window);

  QCoro::Task<> start(bool show);
  // Places the window at the bottom right of the work area, shows and focuses it.
  QCoro::Task<> show();

 private:
  Engine& _engine;
  QWidget& _window;
};

}  // namespace kivo
