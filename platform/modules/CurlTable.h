// The libcurl functions the programs call, as the curl module hands them over.
#pragma once

#include <curl/curl.h>

namespace vessa {

/// Bump when a member is added, removed or retyped: the program refuses a module of
/// another layout.
inline constexpr int kCurlTableVersion = 1;

struct CurlTable {
  int Version;
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  CURLcode (*easy_perform)(CURL*);
  void (*easy_reset)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  const char* (*easy_strerror)(CURLcode);
  void (*free)(void*);
  CURLcode (*global_init)(long);
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_wakeup)(CURLM*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLU* (*url)();
  void (*url_cleanup)(CURLU*);
  CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int);
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
};

}  // namespace vessa

/// The module's one entry point: its table, typed as every entry point is, so that the
/// loader calls it through the type it was defined with.
extern "C" const void* vessa_curl_table();
