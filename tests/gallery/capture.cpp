/*
 * Keeps the event loop running while a picture's content settles, then writes the grab as a file
 * and prints the outcome.
 */
#include "gallery/capture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "kit/motion.h"
#include "screens/kivo_app.h"

namespace kivo::gallery {

void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool save(const QPixmap& picture, const QString& path) {
  const bool saved = picture.save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

bool save(KivoApp& app, const QString& path) {
  // A pixmap passed to the other overload is saved as it is; this one waits first, which moves
  // running animations on.
  settle();
  return save(app.grab(), path);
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
