// The libcurl functions of the window, which does not link libcurl: the first call opens
// the curl module and every call goes on to the function it hands over. Until a handle
// exists nothing needs the module, so start-up loads none of curl's libraries. A curl
// function used elsewhere in the code and missing here links libcurl itself again,
// which tests/platform/modules/ reports.
#define CURL_DISABLE_TYPECHECK
#include <cstdarg>
#include <cstdio>

#include "platform/modules/CurlTable.h"
#include "platform/modules/Module.h"

namespace {

using vessa::CurlTable;

// Null when the module cannot be opened; the reason is printed once.
const CurlTable* Table() {
  static const CurlTable* const table = [] {
    const vessa::ModuleTable loaded =
        vessa::LoadModuleTable("vessa-curl.so", "vessa_curl_table", vessa::kCurlTableVersion);
    if (!loaded.Table)
      std::fprintf(stderr, "vessa: the network is not available: %s\n", loaded.Error.c_str());
    return static_cast<const CurlTable*>(loaded.Table);
  }();
  return table;
}

// Calls made with a handle: a handle exists only once the module is open.
const CurlTable& Loaded() {
  return *Table();
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  return Table() ? Table()->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  return Table() ? Table()->easy_init() : nullptr;
}

CURLM* curl_multi_init() {
  return Table() ? Table()->multi_init() : nullptr;
}

CURLU* curl_url() {
  return Table() ? Table()->url() : nullptr;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return Table() ? Table()->slist_append(list, text) : nullptr;
}

const char* curl_easy_strerror(CURLcode code) {
  return Table() ? Table()->easy_strerror(code) : "the network module is not available";
}

// The release functions take null as curl's own do.
void curl_easy_cleanup(CURL* curl) {
  if (curl) Loaded().easy_cleanup(curl);
}

void curl_free(void* p) {
  if (p) Loaded().free(p);
}

void curl_slist_free_all(curl_slist* list) {
  if (list) Loaded().slist_free_all(list);
}

void curl_url_cleanup(CURLU* url) {
  if (url) Loaded().url_cleanup(url);
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  return multi ? Loaded().multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

// clang warns of va_start after an enum parameter; the signatures are libcurl's own, and
// the enums are plain ints to the calling convention.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The type of the value follows from the option's number, as curl.h numbers them.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  va_list args;
  va_start(args, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = Loaded().easy_setopt(curl, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = Loaded().easy_setopt(curl, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    using Function = void (*)();
    rc = Loaded().easy_setopt(curl, option, va_arg(args, Function));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = Loaded().easy_setopt(curl, option, va_arg(args, curl_off_t));
  } else {
    rc = Loaded().easy_setopt(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return rc;
}

// Every information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  va_list args;
  va_start(args, info);
  const CURLcode rc = Loaded().easy_getinfo(curl, info, va_arg(args, void*));
  va_end(args);
  return rc;
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

CURLcode curl_easy_perform(CURL* curl) {
  return Loaded().easy_perform(curl);
}

void curl_easy_reset(CURL* curl) {
  Loaded().easy_reset(curl);
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
  return Loaded().multi_add_handle(multi, curl);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  return Loaded().multi_info_read(multi, left);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  return Loaded().multi_perform(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd fds[], unsigned int count, int timeoutMs, int* ready) {
  return Loaded().multi_poll(multi, fds, count, timeoutMs, ready);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
  return Loaded().multi_remove_handle(multi, curl);
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
  return Loaded().multi_wakeup(multi);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** value, unsigned int flags) {
  return Loaded().url_get(url, part, value, flags);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* value, unsigned int flags) {
  return Loaded().url_set(url, part, value, flags);
}

}  // extern "C"
