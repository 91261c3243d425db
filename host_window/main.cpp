#include <QApplication>
#include <QWidget>

#include "main/app_module.h"

namespace {
constexpr int windowWidth = 416;
constexpr int windowHeight = 676;
}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kivo"));

  // The module gets an empty, hidden window of the client's fixed size.
  QWidget window;
  window.setFixedSize(windowWidth, windowHeight);

  kivo::AppModule module(window, QApplication::applicationDirPath());
  if (const auto exitCode = module.main(application.arguments().mid(1))) return *exitCode;
  return application.exec();
}
