#include "support/app_window.h"

#include <QVBoxLayout>

#include "ui/kivo_app.h"

namespace kivo::test {

AppWindow::AppWindow(Engine& engine) {
  setWindowFlags(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(416, 676);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _app = new KivoApp(engine, this);
  layout->addWidget(_app);
}

}  // namespace kivo::test
