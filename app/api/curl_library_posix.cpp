/*
 * Loads libcurl at run time and fills a table of function pointers by symbol name, or says why it
 * could not. The result is all or nothing: a single missing symbol gives a null table and a
 * problem text.
 */
#include <dlfcn.h>

#include "api/curl_library.h"

namespace kivo {

CurlOpened openCurl() {
  // Bound now, on the loading thread, so that no first call pays for it later.
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return {nullptr, QString::fromLocal8Bit(dlerror())};

  // Static, because the caller keeps the returned pointer; the library handle is never closed, so
  // the addresses in the table stay valid.
  static CurlFunctions functions;
  QString missing;
  const auto find = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
    // Only the first missing name is kept for the message; the lookups after it still run.
    if (!slot && missing.isEmpty()) missing = QString::fromLatin1(name);
  };
  find(functions.versionInfo, "curl_version_info");
  find(functions.globalInit, "curl_global_init");
  find(functions.multiInit, "curl_multi_init");
  find(functions.multiCleanup, "curl_multi_cleanup");
  find(functions.multiSetopt, "curl_multi_setopt");
  find(functions.multiAddHandle, "curl_multi_add_handle");
  find(functions.multiRemoveHandle, "curl_multi_remove_handle");
  find(functions.multiSocketAction, "curl_multi_socket_action");
  find(functions.multiInfoRead, "curl_multi_info_read");
  find(functions.easyInit, "curl_easy_init");
  find(functions.easyCleanup, "curl_easy_cleanup");
  find(functions.easySetopt, "curl_easy_setopt");
  find(functions.easyGetinfo, "curl_easy_getinfo");
  find(functions.slistAppend, "curl_slist_append");
  find(functions.slistFreeAll, "curl_slist_free_all");
  if (!missing.isEmpty()) return {nullptr, QStringLiteral("libcurl.so.4 lacks ") + missing};
  return {&functions, {}};
}

}  // namespace kivo
