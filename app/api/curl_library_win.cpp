/*
 * Fills the table of function pointers with the curl functions the program is linked with, so this
 * step has no failure to report and the problem text stays empty.
 */
#include "api/curl_library.h"

namespace kivo {

// Linked in statically: nothing to load.
CurlOpened openCurl() {
  // Static, since the caller holds on to a pointer to it after this returns.
  static const CurlFunctions functions{
      .versionInfo = &curl_version_info,
      .globalInit = &curl_global_init,
      .multiInit = &curl_multi_init,
      .multiCleanup = &curl_multi_cleanup,
      .multiSetopt = &curl_multi_setopt,
      .multiAddHandle = &curl_multi_add_handle,
      .multiRemoveHandle = &curl_multi_remove_handle,
      .multiSocketAction = &curl_multi_socket_action,
      .multiInfoRead = &curl_multi_info_read,
      .easyInit = &curl_easy_init,
      .easyCleanup = &curl_easy_cleanup,
      .easySetopt = &curl_easy_setopt,
      .easyGetinfo = &curl_easy_getinfo,
      .slistAppend = &curl_slist_append,
      .slistFreeAll = &curl_slist_free_all,
  };
  return {&functions, {}};
}

}  // namespace kivo
