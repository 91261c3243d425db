#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

#include "api/api_timeouts.h"

class QSocketNotifier;

namespace kivo {

struct CurlFunctions;

// One HTTPS request and its answer through libcurl, driven by the Qt event loop: curl names
// the sockets to watch and when to call it back, so nothing ever blocks the UI thread. Each
// exchange has a connection of its own that nothing else reuses. One made while libcurl is
// still loading starts once it is loaded.
//
// Every answer is bounded: the header block (fields and bytes), the body (bytes) and the
// time (connect, response headers, the whole exchange). A server that breaks a bound, or an
// answer that breaks HTTP (a bad chunk, a body cut short), gives no response.
class HttpExchange : public QObject {
  Q_OBJECT

 public:
  struct Request {
    QByteArray method;  // "GET" or "POST"
    QByteArray url;
    QByteArray userAgent;
    std::optional<QByteArray> jsonBody;
    // PEM authorities to trust besides the system's.
    QByteArray extraAuthorities;
    ApiTimeouts timeouts;
  };
  struct Response {
    int status = 0;
    QByteArray body;
  };

  static constexpr qsizetype maxBodyBytes = 1024 * 1024;
  static constexpr int maxHeaderFields = 100;
  static constexpr qsizetype maxHeaderBytes = 64 * 1024;

  explicit HttpExchange(Request request);
  ~HttpExchange() override;
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;

  bool isFinished() const { return _finished; }
  // The whole answer; none when the exchange failed.
  const std::optional<Response>& response() const { return _response; }

 signals:
  // Emitted from the event loop, never from inside curl, so the receiver may delete this.
  void finished();

 private:
  // curl's callbacks, with curl's own types, kept out of this header.
  struct Callbacks;
  friend struct Callbacks;
  struct Watch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
  };

  void _start();
  void _watch(qintptr socket, bool read, bool write);
  void _unwatch(qintptr socket);
  void _act(qintptr socket, int events);
  bool _takeHeader(QByteArrayView line);
  bool _takeBody(QByteArrayView data);
  void _finish(bool completed);

  Request _request;
  QFutureWatcher<void> _loading;
  const CurlFunctions* _curl = nullptr;  // set when the exchange starts
  void* _multi = nullptr;
  void* _easy = nullptr;
  void* _headers = nullptr;
  std::map<qintptr, Watch> _watches;
  QTimer _curlTimer;
  QTimer _responseLimit;
  int _headerFields = 0;
  qsizetype _headerBytes = 0;
  bool _headersDone = false;
  bool _finished = false;
  QByteArray _body;
  std::optional<Response> _response;
};

}  // namespace kivo
