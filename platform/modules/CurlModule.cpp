// The curl module (vessa-curl.so): links libcurl and everything it pulls in (TLS, HTTP/2,
// IDN, ...) and hands the program the functions of CurlTable.h.
#include "platform/modules/CurlTable.h"

extern "C" __attribute__((visibility("default"))) const void* vessa_curl_table() {
  static const vessa::CurlTable table{
      vessa::kCurlTableVersion,
      &curl_easy_init,
      &curl_easy_cleanup,
      &curl_easy_getinfo,
      &curl_easy_perform,
      &curl_easy_reset,
      &curl_easy_setopt,
      &curl_easy_strerror,
      &curl_free,
      &curl_global_init,
      &curl_multi_add_handle,
      &curl_multi_cleanup,
      &curl_multi_info_read,
      &curl_multi_init,
      &curl_multi_perform,
      &curl_multi_poll,
      &curl_multi_remove_handle,
      &curl_multi_wakeup,
      &curl_slist_append,
      &curl_slist_free_all,
      &curl_url,
      &curl_url_cleanup,
      &curl_url_get,
      &curl_url_set,
  };
  return &table;
}
