#include "api/curl_library.h"

#include <QCoreApplication>
#include <QPromise>
#include <QtDebug>
#include <thread>

namespace kivo {

namespace {

class Loader {
 public:
  Loader() : _future(_promise.future()) {
    _promise.start();
    _thread = std::jthread([this] {
      CurlOpened opened = openCurl();
      if (opened.functions) {
        const curl_version_info_data* info = opened.functions->versionInfo(CURLVERSION_NOW);
        opened.problem = curlVersionProblem(info ? info->version_num : 0);
      }
      if (opened.problem.isEmpty() &&
          opened.functions->globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK) {
        _functions = opened.functions;
      } else {
        qWarning().noquote() << "kivo: no HTTPS client:"
                             << (opened.problem.isEmpty() ? QStringLiteral("libcurl did not start")
                                                          : opened.problem);
      }
      _promise.finish();
    });
    // Setting up OpenSSL registers its own clean-up to run at exit, and so before this
    // object's end joins the thread: a program that ends while the loading runs would have
    // OpenSSL torn down under it. The application object's end comes before exit.
    qAddPostRoutine([] { CurlLibrary::loaded().waitForFinished(); });
  }

  QFuture<void> future() const { return _future; }
  const CurlFunctions* functions() {
    _future.waitForFinished();
    return _functions;
  }

 private:
  QPromise<void> _promise;
  QFuture<void> _future;
  const CurlFunctions* _functions = nullptr;  // written before the promise finishes
  std::jthread _thread;                       // last, so that it is joined before the rest goes
};

Loader& loader() {
  static Loader instance;
  return instance;
}

}  // namespace

QString curlVersionProblem(unsigned int version) {
  if (version >= oldestCurl) return {};
  const auto dotted = [](unsigned int v) {
    return QStringLiteral("%1.%2.%3").arg(v >> 16).arg((v >> 8) & 0xff).arg(v & 0xff);
  };
  return QStringLiteral("libcurl %1 is older than %2").arg(dotted(version), dotted(oldestCurl));
}

QFuture<void> CurlLibrary::loaded() {
  return loader().future();
}

const CurlFunctions* CurlLibrary::functions() {
  return loader().functions();
}

}  // namespace kivo
