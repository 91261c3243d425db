#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "main/single_instance.h"

class QWidget;

namespace kivo {

class Engine;
class KivoApp;
class Shell;

// The UI module: starts the client in the window the host made, and owns what it creates
// for the life of the process.
class AppModule : public QObject {
  Q_OBJECT

 public:
  // `exeDir` is the folder of the running executable, where the daemon is looked for.
  // `instance` is the hold on the single-instance port when the host took it already.
  AppModule(QWidget& window, QString exeDir, std::unique_ptr<SingleInstance> instance = nullptr);
  ~AppModule() override;

  // Start-up. Gives the exit code when this process must end at once: another client runs.
  std::optional<int> main(const QStringList& arguments);

  // Set once start-up has finished (after `main`, when the event loop has run).
  bool started() const { return _started; }
  Engine* engine() const { return _engine.get(); }

 signals:
  void startFinished();

 private:
  QCoro::Task<> _start(bool hidden);

  QWidget& _window;
  const QString _exeDir;
  std::unique_ptr<SingleInstance> _instance;
  std::unique_ptr<Engine> _engine;
  std::unique_ptr<Shell> _shell;
  QPointer<KivoApp> _root;  // lives in the host's window, but reads our engine
  bool _started = false;
};

// Path of the daemon program in `exeDir`.
QString daemonPathIn(const QString& exeDir);

}  // namespace kivo
