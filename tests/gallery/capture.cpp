#include "gallery/capture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "kit/motion.h"
#include "ui/kivo_app.h"

namespace kivo::gallery {

void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool save(KivoApp& app, const QString& path) {
  settle();
  const bool saved = app.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

ShownWindow::ShownWindow(Engine& engine) : _window(engine) {
  Motions::setSlowdown(0);
  _window.move(40, 40);
  _window.show();
  settle(200);
}

Navigator& ShownWindow::nav() {
  return *app().navigator();
}

}  // namespace kivo::gallery
