#include <QApplication>
#include <QWidget>

#include "main/app_module.h"
#include "main/instance_port.h"
#include "main/single_instance.h"

namespace {
constexpr int windowWidth = 416;
constexpr int windowHeight = 676;
}  // namespace

int main(int argc, char** argv) {
  // A later start only tells the first client to show its window: it ends before the UI
  // library is set up.
  std::unique_ptr<kivo::SingleInstance> instance =
      kivo::SingleInstance::claimOrSignal(kivo::instancePort());
  if (!instance) return 0;

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kivo"));

  // The module gets an empty, hidden window of the client's fixed size.
  QWidget window;
  window.setFixedSize(windowWidth, windowHeight);

  kivo::AppModule module(window, QApplication::applicationDirPath(), std::move(instance));
  if (const auto exitCode = module.main(application.arguments().mid(1))) return *exitCode;
  return application.exec();
}
