#include "api/http_exchange.h"

#include <QFile>
#include <QSocketNotifier>

#include "api/curl_library.h"

namespace kivo {

namespace {

CURLM* multiOf(void* handle) {
  return static_cast<CURLM*>(handle);
}
CURL* easyOf(void* handle) {
  return static_cast<CURL*>(handle);
}

// The system's authorities as curl would load them, followed by the extra ones: the extra
// ones replace curl's default bundle otherwise.
QByteArray authoritiesWith(const CurlFunctions& curl, CURL* easy, const QByteArray& extra) {
  QByteArray bundle;
  char* systemBundle = nullptr;
  if (curl.easyGetinfo(easy, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle) {
    QFile file(QString::fromLocal8Bit(systemBundle));
    if (file.open(QIODevice::ReadOnly)) bundle = file.readAll() + '\n';
  }
  return bundle + extra;
}

// Whether curl also knows the system's authorities as a folder of files named by subject:
// from there the TLS library reads only the few a chain names, where the bundle file is
// parsed whole for every exchange (some 70 ms of the UI thread each time).
bool systemFolderKnown(const CurlFunctions& curl, CURL* easy) {
  char* folder = nullptr;
  return curl.easyGetinfo(easy, CURLINFO_CAPATH, &folder) == CURLE_OK && folder && *folder;
}

}  // namespace

struct HttpExchange::Callbacks {
  static HttpExchange* of(void* self) { return static_cast<HttpExchange*>(self); }

  static int socket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    const auto fd = static_cast<qintptr>(socket);
    if (what == CURL_POLL_REMOVE) {
      of(self)->_unwatch(fd);
    } else {
      of(self)->_watch(fd, what & CURL_POLL_IN, what & CURL_POLL_OUT);
    }
    return 0;
  }

  static int timer(CURLM*, long milliseconds, void* self) {
    QTimer& timer = of(self)->_curlTimer;
    if (milliseconds < 0) {
      timer.stop();
    } else {
      timer.start(static_cast<int>(milliseconds));
    }
    return 0;
  }

  // A return value other than the size taken makes curl fail the transfer.
  static size_t body(char* data, size_t size, size_t count, void* self) {
    const size_t length = size * count;
    return of(self)->_takeBody(QByteArrayView(data, static_cast<qsizetype>(length))) ? length : 0;
  }

  static size_t header(char* data, size_t size, size_t count, void* self) {
    const size_t length = size * count;
    return of(self)->_takeHeader(QByteArrayView(data, static_cast<qsizetype>(length))) ? length : 0;
  }

  // The connection is ready and the request goes out now.
  static int connected(void* self, char*, char*, int, int) {
    HttpExchange* exchange = of(self);
    exchange->_responseLimit.start(exchange->_request.timeouts.response);
    return CURL_PREREQFUNC_OK;
  }
};

HttpExchange::HttpExchange(Request request) : _request(std::move(request)) {
  for (QTimer* timer : {&_curlTimer, &_responseLimit}) {
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);  // coarse timers may fire up to 5% early
  }
  connect(&_curlTimer, &QTimer::timeout, this, [this] { _act(CURL_SOCKET_TIMEOUT, 0); });
  connect(&_responseLimit, &QTimer::timeout, this, [this] { _finish(false); });
  const QFuture<void> loaded = CurlLibrary::loaded();
  if (loaded.isFinished()) {
    _start();
  } else {
    connect(&_loading, &QFutureWatcherBase::finished, this, &HttpExchange::_start);
    _loading.setFuture(loaded);
  }
}

HttpExchange::~HttpExchange() {
  if (!_curl) return;
  if (_easy) {
    _curl->multiRemoveHandle(multiOf(_multi), easyOf(_easy));
    _curl->easyCleanup(easyOf(_easy));
  }
  if (_multi) _curl->multiCleanup(multiOf(_multi));
  _curl->slistFreeAll(static_cast<curl_slist*>(_headers));
}

void HttpExchange::_start() {
  _curl = CurlLibrary::functions();
  if (!_curl) {
    _finish(false);
    return;
  }
  const CurlFunctions& curl = *_curl;
  CURLM* multi = curl.multiInit();
  CURL* easy = curl.easyInit();
  _multi = multi;
  _easy = easy;
  if (!multi || !easy) {
    _finish(false);
    return;
  }
  // An option the library refuses would leave a bound or a check unset: no answer then.
  bool settled = true;
  const auto setMulti = [&](CURLMoption option, auto value) {
    settled = curl.multiSetopt(multi, option, value) == CURLM_OK && settled;
  };
  const auto set = [&](CURLoption option, auto value) {
    settled = curl.easySetopt(easy, option, value) == CURLE_OK && settled;
  };
  setMulti(CURLMOPT_SOCKETFUNCTION, &Callbacks::socket);
  setMulti(CURLMOPT_SOCKETDATA, this);
  setMulti(CURLMOPT_TIMERFUNCTION, &Callbacks::timer);
  setMulti(CURLMOPT_TIMERDATA, this);

  set(CURLOPT_URL, _request.url.constData());
  set(CURLOPT_PROTOCOLS_STR, "https");
  // A redirect is an answer like any other; callers decide by the status.
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_PROXY, "");
  set(CURLOPT_NOSIGNAL, 1L);
  // The end of an exchange whose name lookup still runs must not wait for that lookup.
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  set(CURLOPT_FORBID_REUSE, 1L);
  set(CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(_request.timeouts.connect.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(_request.timeouts.overall.count()));
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes));
  set(CURLOPT_USERAGENT, _request.userAgent.constData());

  curl_slist* headers = curl.slistAppend(nullptr, "Expect:");
  if (_request.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    // curl reads the body from here while it sends: it lives as long as this exchange.
    const std::optional<QByteArray>& body = _request.jsonBody;
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    set(CURLOPT_POSTFIELDS, body ? body->constData() : "");
    if (_request.method != "POST") {
      set(CURLOPT_CUSTOMREQUEST, _request.method.constData());
    }
    // curl would name a form otherwise; without a body there is no content type at all.
    headers = curl.slistAppend(headers, _request.jsonBody
                                            ? "Content-Type: application/json; charset=utf-8"
                                            : "Content-Type:");
  }
  _headers = headers;
  set(CURLOPT_HTTPHEADER, headers);

  const bool systemFolder = systemFolderKnown(curl, easy);
  if (systemFolder) set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  if (!_request.extraAuthorities.isEmpty()) {
    const QByteArray authorities = systemFolder
                                       ? _request.extraAuthorities
                                       : authoritiesWith(curl, easy, _request.extraAuthorities);
    curl_blob blob{const_cast<char*>(authorities.constData()),
                   static_cast<size_t>(authorities.size()), CURL_BLOB_COPY};
    set(CURLOPT_CAINFO_BLOB, &blob);
  }

  set(CURLOPT_WRITEFUNCTION, &Callbacks::body);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_HEADERFUNCTION, &Callbacks::header);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_PREREQFUNCTION, &Callbacks::connected);
  set(CURLOPT_PREREQDATA, this);

  if (!settled || curl.multiAddHandle(multi, easy) != CURLM_OK) _finish(false);
}

void HttpExchange::_watch(qintptr socket, bool read, bool write) {
  Watch& watch = _watches[socket];
  const auto notifier = [&](std::unique_ptr<QSocketNotifier>& slot, QSocketNotifier::Type type,
                            int events, bool wanted) {
    if (!slot && wanted) {
      slot = std::make_unique<QSocketNotifier>(socket, type);
      connect(slot.get(), &QSocketNotifier::activated, this,
              [this, socket, events] { _act(socket, events); });
    }
    if (slot) slot->setEnabled(wanted);
  };
  notifier(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN, read);
  notifier(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT, write);
}

void HttpExchange::_unwatch(qintptr socket) {
  const auto found = _watches.find(socket);
  if (found == _watches.end()) return;
  // curl may say so while one of these notifiers is being delivered.
  for (std::unique_ptr<QSocketNotifier>* slot : {&found->second.read, &found->second.write}) {
    if (!*slot) continue;
    (*slot)->setEnabled(false);
    slot->release()->deleteLater();
  }
  _watches.erase(found);
}

void HttpExchange::_act(qintptr socket, int events) {
  if (_finished) return;
  int running = 0;
  _curl->multiSocketAction(multiOf(_multi), static_cast<curl_socket_t>(socket), events, &running);
  int queued = 0;
  while (CURLMsg* message = _curl->multiInfoRead(multiOf(_multi), &queued)) {
    if (message->msg == CURLMSG_DONE) {
      _finish(message->data.result == CURLE_OK);
      return;
    }
  }
}

bool HttpExchange::_takeHeader(QByteArrayView line) {
  _headerBytes += line.size();
  if (_headerBytes > maxHeaderBytes) return false;
  if (line.startsWith("HTTP/")) {
    // Each interim (1xx) answer begins a header block of its own.
    _headerFields = 0;
    return true;
  }
  if (line.trimmed().isEmpty()) {
    long status = 0;
    _curl->easyGetinfo(easyOf(_easy), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      _headersDone = true;
      _responseLimit.stop();
    }
    return true;
  }
  return ++_headerFields <= maxHeaderFields;
}

bool HttpExchange::_takeBody(QByteArrayView data) {
  if (_body.size() + data.size() > maxBodyBytes) return false;
  _body.append(data);
  return true;
}

void HttpExchange::_finish(bool completed) {
  if (_finished) return;
  _finished = true;
  _curlTimer.stop();
  _responseLimit.stop();
  if (completed && _headersDone) {
    long status = 0;
    _curl->easyGetinfo(easyOf(_easy), CURLINFO_RESPONSE_CODE, &status);
    _response = Response{static_cast<int>(status), std::move(_body)};
  }
  _body.clear();
  if (_easy) {
    _curl->multiRemoveHandle(multiOf(_multi), easyOf(_easy));
    _curl->easyCleanup(easyOf(_easy));
    _easy = nullptr;
  }
  QMetaObject::invokeMethod(this, &HttpExchange::finished, Qt::QueuedConnection);
}

}  // namespace kivo
