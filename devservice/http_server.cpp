/*
 * Serves requests over TLS, one on each connection, then closes it. Bytes from a socket collect in
 * a buffer of its own, which is parsed from the start at each arrival until it gives a request or
 * a refusal. A request goes to the handler with the peer's address; both outcomes end in the same
 * answer step, which can delay, withhold or cut short the response as its fields ask. All of it
 * runs from Qt signals, so it needs a running event loop.
 */
#include "http_server.h"

#include <QSslSocket>
#include <QTimer>
#include <memory>

namespace kivo::dev {

namespace {

constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr qsizetype maxBodyBytes = 1024 * 1024;

QByteArray reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 413:
      return "Content Too Large";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Either a whole request, a response that refuses it, or neither yet.
struct Parsed {
  std::optional<HttpRequest> request;
  std::optional<HttpResponse> refusal;
};

// An empty result asks the caller to come back with more bytes. The head has to be complete first,
// because only its headers tell how long the body is.
Parsed parse(const QByteArray& buffer) {
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) {
    if (buffer.size() > maxHeadBytes) return {{}, HttpResponse::error(431, "headers_too_large")};
    return {};
  }
  const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
  const QList<QByteArray> start = lines.first().trimmed().split(' ');
  if (start.size() != 3 || start[0].isEmpty() || !start[1].startsWith('/') ||
      !start[2].startsWith("HTTP/1.")) {
    return {{}, HttpResponse::error(400, "bad_request_line")};
  }
  HttpRequest request;
  request.method = start[0];
  const qsizetype query = start[1].indexOf('?');
  request.path = query < 0 ? start[1] : start[1].left(query);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon <= 0) return {{}, HttpResponse::error(400, "bad_header")};
    request.headers.append(
        {lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
  }
  // The body is measured by Content-Length alone, so chunk sizes would be taken for content.
  if (!request.header("transfer-encoding").isEmpty()) {
    return {{}, HttpResponse::error(501, "chunked_unsupported")};
  }
  qsizetype length = 0;
  const QByteArray lengthText = request.header("content-length");
  if (!lengthText.isEmpty()) {
    bool ok = false;
    length = lengthText.toLongLong(&ok);
    if (!ok || length < 0) return {{}, HttpResponse::error(400, "bad_content_length")};
    if (length > maxBodyBytes) return {{}, HttpResponse::error(413, "body_too_large")};
  }
  const qsizetype bodyStart = headEnd + 4;
  // With the blank line found at 40 and a length of 10, the body starts at 44 and 54 bytes must be
  // there. Bytes past that stay out of the body.
  if (buffer.size() - bodyStart < length) return {};
  request.body = buffer.mid(bodyStart, length);
  return {request, {}};
}

}  // namespace

HttpServer::HttpServer(const QSslConfiguration& tls, Handler handler)
    : _handler(std::move(handler)) {
  _server.setSslConfiguration(tls);
  // QSslServer queues a connection once its TLS handshake is done; newConnection would come before
  // that.
  connect(&_server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::_accept);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port) {
  return _server.listen(address, port);
}

void HttpServer::_accept() {
  while (QTcpSocket* next = _server.nextPendingConnection()) {
    auto* socket = static_cast<QSslSocket*>(next);
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QIODevice::readyRead, this,
            [this, socket, buffer] { _read(socket, *buffer); });
    // Data that came before readyRead was connected may raise no further signal, so it is read
    // here.
    if (socket->bytesAvailable() > 0) _read(socket, *buffer);
  }
}

void HttpServer::_read(QSslSocket* socket, QByteArray& buffer) {
  buffer.append(socket->readAll());
  const Parsed parsed = parse(buffer);
  if (!parsed.request && !parsed.refusal) return;
  // One request per connection: whatever follows is not read.
  disconnect(socket, &QIODevice::readyRead, this, nullptr);
  if (parsed.refusal) {
    _answer(socket, *parsed.refusal);
    return;
  }
  HttpRequest request = *parsed.request;
  request.peer = socket->peerAddress();
  _answer(socket, _handler(request));
}

void HttpServer::_answer(QSslSocket* socket, const HttpResponse& response) {
  // The socket stays open and silent until the client closes it.
  if (response.hang) return;
  // Holds a copy of the response, because after a delay the caller's is gone.
  const auto write = [socket, response] {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reason(response.status) + "\r\nConnection: close\r\n";
    if (response.status != 204) {
      head += "Content-Type: " + response.contentType + "\r\n";
      if (response.sendLength) {
        // A claim of 100 for a body of 20 bytes leaves the client 80 short when the connection
        // closes.
        head += "Content-Length: " +
                QByteArray::number(response.claimedLength >= 0 ? response.claimedLength
                                                               : response.body.size()) +
                "\r\n";
      }
    }
    socket->write(head + "\r\n" + (response.status == 204 ? QByteArray() : response.body));
    socket->disconnectFromHost();
  };
  if (response.delayMs > 0) {
    // With the socket as context, the call is dropped if the socket is deleted before the delay
    // ends.
    QTimer::singleShot(response.delayMs, socket, write);
  } else {
    write();
  }
}

}  // namespace kivo::dev
