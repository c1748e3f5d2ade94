// HttpPost over libcurl: a multi handle, so that a cancel can wake the wait for the socket.
#include "platform/internet/HttpPost.h"

#include <curl/curl.h>

#include <algorithm>

#include "platform/internet/HttpCancelScope.h"

namespace vessa {

// Posts one request through a curl easy handle driven by a multi handle. HttpPost sets the
// options, PerformCancellable runs the transfer in a loop, CollectBody gathers the reply up to its
// limit, and the outcome is sorted out at the end. Cancel may run on another thread: it sets a
// lasting flag under the mutex, then wakes each registered multi handle, whose loop reads the flag
// again.
void HttpCancel::Cancel() {
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
  for (void* multi : m_waiting) curl_multi_wakeup(multi);
}

bool HttpCancel::Cancelled() const {
  std::lock_guard lock(m_mutex);
  return m_cancelled;
}

namespace {

struct Collected {
  std::string body;
  std::size_t limit = 0;
  bool overLimit = false;
};

// Past the limit the transfer ends (a short count aborts it).
std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* c = static_cast<Collected*>(user);
  // With a limit of 100 and 90 bytes held, a block of 10 is kept and a block of 11 is dropped
  // whole.
  if (c->body.size() + size * count > c->limit) {
    c->overLimit = true;
    return 0;
  }
  c->body.append(data, size * count);
  return size * count;
}

CURLcode PerformCancellable(CURL* curl, HttpCancel* cancel, bool& cancelled) {
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  CURLcode rc = CURLE_OK;
  {
    // The scope closes before the multi handle is cleaned up, under the mutex Cancel holds while
    // waking, so Cancel cannot reach a freed handle.
    HttpCancelScope scope(cancel, multi);
    cancelled = !scope.Open();
    curl_multi_add_handle(multi, curl);
    for (int running = 1; !cancelled && running;) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        rc = CURLE_FAILED_INIT;
        break;
      }
      if (!running) break;
      curl_multi_poll(multi, nullptr, 0, 5000, nullptr);  // shorter when curl has a timer due
      cancelled = cancel && cancel->Cancelled();
    }
    int left = 0;
    // The transfer's own result arrives only in this message; rc holds no transfer error before
    // it.
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
      if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
    curl_multi_remove_handle(multi, curl);
  }
  curl_multi_cleanup(multi);
  return rc;
}

}  // namespace

HttpPostReply HttpPost(const HttpPostRequest& request) {
  HttpPostReply reply;
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.Error = "cannot start an HTTP transfer";
    return reply;
  }
  Collected answer;
  answer.limit = request.ReplyLimit;
  char errorText[CURL_ERROR_SIZE] = {};
  const std::string contentType = "Content-Type: " + std::string(request.ContentType);
  curl_slist* headers = curl_slist_append(nullptr, contentType.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // curl does not copy the body here, so request.Body must stay valid until the transfer ends; it
  // needs no terminator because the size is given.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.Body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.Body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.TimeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  bool cancelled = false;
  const CURLcode rc = PerformCancellable(curl, request.Cancel, cancelled);
  long requestBytes = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.Status);
  curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
  reply.Sent = requestBytes > 0;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  using Outcome = HttpPostReply::Outcome;
  // The order matters: a cut at the limit also leaves rc as a write error, so overLimit is asked
  // first.
  if (cancelled)
    reply.Result = Outcome::Cancelled;
  else if (answer.overLimit)
    reply.Result = Outcome::OverLimit;
  else if (rc == CURLE_OPERATION_TIMEDOUT)
    reply.Result = Outcome::TimedOut;
  else if (rc != CURLE_OK)
    reply.Error = errorText[0] ? errorText : curl_easy_strerror(rc);
  else
    reply.Result = Outcome::Done, reply.Body = std::move(answer.body);
  return reply;
}

}  // namespace vessa
