#pragma once

#include <QFuture>
#include <QString>

#include <curl/curl.h>

namespace kivo {

// The libcurl functions the HTTP exchange calls.
struct CurlFunctions {
  curl_version_info_data* (*versionInfo)(CURLversion stamp);
  CURLcode (*globalInit)(long flags);
  CURLM* (*multiInit)();
  CURLMcode (*multiCleanup)(CURLM* multi);
  CURLMcode (*multiSetopt)(CURLM* multi, CURLMoption option, ...);
  CURLMcode (*multiAddHandle)(CURLM* multi, CURL* easy);
  CURLMcode (*multiRemoveHandle)(CURLM* multi, CURL* easy);
  CURLMcode (*multiSocketAction)(CURLM* multi, curl_socket_t socket, int events, int* running);
  CURLMsg* (*multiInfoRead)(CURLM* multi, int* queued);
  CURL* (*easyInit)();
  void (*easyCleanup)(CURL* easy);
  CURLcode (*easySetopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easyGetinfo)(CURL* easy, CURLINFO info, ...);
  curl_slist* (*slistAppend)(curl_slist* list, const char* text);
  void (*slistFreeAll)(curl_slist* list);
};

// libcurl, loaded on a thread of its own when first asked for (by an exchange, or by the
// engine's start ahead of its requests). Where it is a shared library, it and OpenSSL cost
// some milliseconds of CPU and a few MiB: loaded with the program they would hold up the
// window's first showing, and loaded on the UI thread they would hold up its frames.
class CurlLibrary {
 public:
  // Finished once the library is loaded or has failed to; the first call starts the loading.
  static QFuture<void> loaded();
  // The functions, set up for use; waits for the loading if it still runs. None when the
  // library could not be loaded (said once on standard error).
  static const CurlFunctions* functions();
};

// The oldest libcurl that knows every option the exchange sets (CURLOPT_QUICK_EXIT).
constexpr unsigned int oldestCurl = 0x075700;  // 7.87.0
// Why a library of `version` (curl's number, 0xXXYYZZ) cannot serve; empty when it can.
QString curlVersionProblem(unsigned int version);

// Platform part: the functions from the library, or why they could not be had.
struct CurlOpened {
  const CurlFunctions* functions = nullptr;
  QString problem;
};
CurlOpened openCurl();

}  // namespace kivo
