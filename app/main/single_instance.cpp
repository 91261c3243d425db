/*
 * Uses a listening loopback port as the mark of the first running client. The process that gets
 * the port serves connections once accept() is called; one that does not sends a few bytes there
 * and gets no instance. A served connection enters through _serve() and leaves through _close(),
 * whether data, a disconnect, the time limit or a newer connection ends it.
 */
#include "main/single_instance.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <algorithm>

#include "os/foreground.h"
#include "os/loopback_listen.h"

namespace kivo {

SingleInstance::SingleInstance(quint16 port, QObject* parent) : QObject(parent) {
  // Later starts queue in the kernel until accept() begins taking them.
  if (listenOnLoopbackAlone(_server, port)) _server.pauseAccepting();
  _burst.setSingleShot(true);
  _burst.setInterval(burstGap);
}

std::unique_ptr<SingleInstance> SingleInstance::claimOrSignal(quint16 port) {
  auto instance = std::make_unique<SingleInstance>(port);
  if (instance->claimed()) return instance;
  signalFirst(port);
  return nullptr;
}

void SingleInstance::accept(std::function<void()> onShow) {
  _onShow = std::move(onShow);
  QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = _server.nextPendingConnection()) _serve(socket);
  });
  _server.resumeAccepting();
}

void SingleInstance::_serve(QTcpSocket* socket) {
  if (_open.size() >= maxOpen) _close(_open.first());
  _open.append(socket);
  auto onData = [this, socket] {
    if (socket->readAll().isEmpty()) return;
    // One request per connection: what follows asks for nothing more.
    _close(socket);
    _askToShow();
  };
  QObject::connect(socket, &QTcpSocket::readyRead, this, onData);
  QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { _close(socket); });
  QTimer::singleShot(silenceLimit, socket, [this, socket] { _close(socket); });
  // Bytes may have arrived before readyRead was connected, and no further signal need come for
  // them.
  if (socket->bytesAvailable() > 0) onData();
}

void SingleInstance::_close(QTcpSocket* socket) {
  // Several paths can end the same socket; only the first finds it in the list. Disconnecting
  // before abort() keeps the disconnected signal from coming back here, and deleteLater() is
  // needed because this can run inside one of the socket's own signals.
  if (!_open.removeOne(socket)) return;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void SingleInstance::_askToShow() {
  const bool partOfBurst = _burst.isActive();
  // Each request restarts the timer, so requests at 0, 400 and 800 ms show the window once,
  // although the last comes more than 500 ms after the first.
  _burst.start();
  if (!partOfBurst) _onShow();
}

void SingleInstance::signalFirst(quint16 port) {
  allowForegroundHandover();
  const QDeadlineTimer deadline(signalLimit);
  const auto left = [&] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)); };
  QTcpSocket socket;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  if (!socket.waitForConnected(left())) return;
  socket.write("show");
  socket.waitForBytesWritten(left());
  socket.close();
}

}  // namespace kivo
