#pragma once

#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <functional>

#include "http_request.h"
#include "http_response.h"

class QSslSocket;

namespace kivo::dev {

// HTTPS/1.1, one request per connection. Malformed requests get a JSON error, never a crash.
class HttpServer : public QObject {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  HttpServer(const QSslConfiguration& tls, Handler handler);

  bool listen(const QHostAddress& address, quint16 port);
  quint16 port() const { return _server.serverPort(); }

 private:
  void _accept();
  void _read(QSslSocket* socket, QByteArray& buffer);
  void _answer(QSslSocket* socket, const HttpResponse& response);

  QSslServer _server;
  Handler _handler;
};

}  // namespace kivo::dev
