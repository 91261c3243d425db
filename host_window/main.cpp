#include <QApplication>
#include <QStringDecoder>
#include <cstdio>
#include <cstdlib>

#include "host_window.h"
#include "main/app_module.h"
#include "main/instance_port.h"
#include "main/single_instance.h"
#include "theme/asset_folder.h"
#include "ui_files.h"

namespace {

// Until the window and the UI stand, a toolkit that cannot open the window ends the program
// with one line instead of an abort; its own warnings are folded into that line.
bool starting = true;
QString toolkitReason;
QtMessageHandler passOn = nullptr;

[[noreturn]] void fail(const QString& reason) {
  std::fprintf(stderr, "kivo: %s\n", qPrintable(reason));
  std::_Exit(1);
}

void startMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (starting && type == QtFatalMsg) {
    fail(QStringLiteral("cannot make the window: ") +
         (toolkitReason.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0) : toolkitReason));
  }
  if (starting && context.category && qstrncmp(context.category, "qt.qpa", 6) == 0) {
    if (toolkitReason.isEmpty()) toolkitReason = message.section(QLatin1Char('\n'), 0, 0);
    return;
  }
  passOn(type, context, message);
}

// The arguments as UTF-8 text, program path dropped; one that is not valid UTF-8 is empty.
QStringList argumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(argv[i]));
    arguments << (utf8.hasError() ? QString() : text);
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  passOn = qInstallMessageHandler(startMessages);
  const QStringList arguments = argumentsOf(argc, argv);
  // A later start only tells the first client to show its window: it ends before the UI
  // library is set up.
  std::unique_ptr<kivo::SingleInstance> instance =
      kivo::SingleInstance::claimOrSignal(kivo::instancePort());
  if (!instance) return 0;

  QApplication application(argc, argv);
  // The name is also the window's class, by which window managers group it.
  QApplication::setApplicationName(QStringLiteral("Kivo"));
  QGuiApplication::setDesktopFileName(QStringLiteral("kivo"));
  // The tray keeps the client running while its window is hidden.
  QApplication::setQuitOnLastWindowClosed(false);

  if (const QString problem = kivo::uiFilesProblem(kivo::AssetFolder::root()); !problem.isEmpty())
    fail(problem);

  kivo::HostWindow window;
  window.setQuitOnClose(true);

  kivo::AppModule module(window, QApplication::applicationDirPath(), std::move(instance));
  if (const auto exitCode = module.main(arguments)) return *exitCode;
  starting = false;
  return application.exec();
}
