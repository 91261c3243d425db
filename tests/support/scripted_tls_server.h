#pragma once

#include <QByteArray>
#include <QSslServer>
#include <QTemporaryDir>
#include <functional>

class QSslSocket;

namespace kivo::test {

// A TLS server on loopback that answers every request with a script of the test's own, as a
// broken or hostile service would, with a test authority made for it. The client is pointed
// at it through the development override for as long as this object lives.
class ScriptedTlsServer {
 public:
  // Called once the request's header block has arrived; writes whatever it likes to the
  // socket, now or later (timers parented to the socket end with it).
  using Script = std::function<void(QSslSocket& socket)>;

  ScriptedTlsServer();
  ~ScriptedTlsServer();

  bool listening() const { return _server.isListening(); }
  void setScript(Script script) { _script = std::move(script); }

  // Connections that are over, whichever side closed them.
  int closed() const { return _closed; }

  // Writes `unit` again and again while the client reads it, until it hangs up.
  void writeEndlessly(QSslSocket& socket, const QByteArray& unit);
  // Writes `data` one byte every `interval` milliseconds.
  void trickle(QSslSocket& socket, const QByteArray& data, int interval);

 private:
  void _accept();

  QTemporaryDir _folder;
  QSslServer _server;
  Script _script;
  int _closed = 0;
};

}  // namespace kivo::test
