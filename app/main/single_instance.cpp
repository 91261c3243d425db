#include "main/single_instance.h"

#include <QTcpSocket>

#include "platform/foreground.h"

namespace kivo {

SingleInstance::SingleInstance(quint16 port, QObject* parent) : QObject(parent) {
  // Later starts queue in the kernel until accept() begins taking them.
  if (_server.listen(QHostAddress(QHostAddress::LocalHost), port)) _server.pauseAccepting();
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
  auto onData = [this, socket] {
    if (socket->readAll().isEmpty()) return;
    _onShow();
  };
  QObject::connect(socket, &QTcpSocket::readyRead, this, onData);
  // The peer closes; its socket goes with it.
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  if (socket->bytesAvailable() > 0) onData();
}

void SingleInstance::signalFirst(quint16 port) {
  allowForegroundHandover();
  QTcpSocket socket;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  if (!socket.waitForConnected(2000)) return;
  socket.write("show");
  socket.flush();
  socket.waitForBytesWritten(2000);
  socket.close();
}

}  // namespace kivo
