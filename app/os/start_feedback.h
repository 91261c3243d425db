#pragma once

#include <QProcess>

namespace kivo {

// Starts `process` without the busy cursor that the system shows while a program starts: the
// daemon's control client runs every few hundred milliseconds while connecting.
void startWithoutFeedback(QProcess& process);

#ifdef Q_OS_WIN
// What `startWithoutFeedback` changes of the arguments the process is created with: the
// feedback turned off, every other start-up flag kept (the redirected streams above all).
void withoutFeedback(QProcess::CreateProcessArguments& arguments);
#endif

}  // namespace kivo
