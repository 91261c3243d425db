#include "support/scripted_tls_server.h"

#include <QSslSocket>
#include <QTimer>

#include "dev_certificates.h"
#include "support/service_override.h"

namespace kivo::test {

ScriptedTlsServer::ScriptedTlsServer() {
  QString error;
  const std::optional<QSslConfiguration> tls =
      dev::devTls(_folder.filePath(QStringLiteral("tls")), &error);
  if (!tls) qFatal("test authority: %s", qPrintable(error));
  _server.setSslConfiguration(*tls);
  QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, &_server,
                   [this] { _accept(); });
  if (!_server.listen(QHostAddress::LocalHost)) return;
  if (!pointClientAt(_server.serverPort(), _folder.filePath(QStringLiteral("tls/ca.pem")))) {
    _server.close();
  }
}

ScriptedTlsServer::~ScriptedTlsServer() {
  releaseClient();
}

void ScriptedTlsServer::_accept() {
  while (_server.hasPendingConnections()) {
    auto* socket = qobject_cast<QSslSocket*>(_server.nextPendingConnection());
    if (!socket) continue;
    socket->setParent(&_server);
    auto* request = new QByteArray;
    QObject::connect(socket, &QObject::destroyed, [request] { delete request; });
    QObject::connect(socket, &QIODevice::bytesWritten, socket,
                     [this](qint64 written) { _bytesSent += written; });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] {
      ++_closedByClient;
      socket->deleteLater();
    });
    QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, request] {
      const bool waiting = !request->contains("\r\n\r\n");
      *request += socket->readAll();
      if (waiting && request->contains("\r\n\r\n") && _script) _script(*socket);
    });
  }
}

void ScriptedTlsServer::writeEndlessly(QSslSocket& socket, const QByteArray& unit) {
  // Only as fast as the client takes it, so the server's own buffer stays small.
  const auto more = [&socket, unit] {
    while (socket.state() == QAbstractSocket::ConnectedState &&
           socket.bytesToWrite() + socket.encryptedBytesToWrite() < 65536) {
      socket.write(unit);
    }
  };
  // Plain bytes are taken at once; the encrypted ones leave as the client reads.
  QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, &socket, more);
  more();
}

void ScriptedTlsServer::trickle(QSslSocket& socket, const QByteArray& data, int interval) {
  auto* timer = new QTimer(&socket);
  auto* next = new qsizetype(0);
  QObject::connect(timer, &QObject::destroyed, [next] { delete next; });
  QObject::connect(timer, &QTimer::timeout, &socket, [&socket, timer, data, next] {
    if (*next >= data.size()) return timer->stop();
    socket.write(data.mid((*next)++, 1));
  });
  timer->start(interval);
}

}  // namespace kivo::test
