/*
 * Accepts TLS connections on loopback and hands each socket to the test's script once a blank line
 * has ended the request's headers. Sockets belong to the server, and timers and handlers to their
 * socket, so a closed connection takes its pending writes with it.
 */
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
  // A build that ignores the override closes the server again, so `listening()` is true only when
  // the client is pointed here too.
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
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] {
      ++_closed;
      socket->deleteLater();
    });
    QObject::connect(socket, &QIODevice::readyRead, socket,
                     [this, socket, request = QByteArray()]() mutable {
                       // Taken before the new bytes are added, so the script runs once per
                       // connection, on the read that completes the blank line, even when
                       // `\r\n\r\n` arrives split over two reads.
                       const bool waiting = !request.contains("\r\n\r\n");
                       request += socket->readAll();
                       if (waiting && request.contains("\r\n\r\n") && _script) _script(*socket);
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
  // The first round has to be started by hand: until something is written, no signal comes to call
  // `more`.
  more();
}

void ScriptedTlsServer::trickle(QSslSocket& socket, const QByteArray& data, int interval) {
  auto* timer = new QTimer(&socket);
  QObject::connect(timer, &QTimer::timeout, &socket,
                   [&socket, timer, data, next = qsizetype(0)]() mutable {
                     // `next` is the offset to send: for three bytes, ticks one to three write
                     // offsets 0 to 2 and the fourth stops the timer.
                     if (next >= data.size()) return timer->stop();
                     socket.write(data.mid(next++, 1));
                   });
  timer->start(interval);
}

}  // namespace kivo::test
