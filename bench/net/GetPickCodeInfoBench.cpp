// GetPickCodeInfo on a demo pick code against the stand-in service on loopback, beside
// a plain libcurl GET of the same URL in the same process and run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "net/mGetJson.h"
#include "tests/support/StandIn.h"
#include "text/Utf.h"

namespace {

using namespace vessa;

// Times two ways of fetching the same reply from one service, which the first call here starts and
// both benchmarks then share. The service is never deleted, so no destructor runs for it at exit,
// and a failed start ends the process. Each benchmark does its setup before the timed loop: one
// opens the session, the other prepares a curl handle.
standin::Service& Service() {
  static standin::Service* service = [] {
    auto* s = new standin::Service;
    if (!s->Start()) std::abort();
    return s;
  }();
  return *service;
}

constexpr char16_t kChecksum[] = u"0000000";

void BM_GetPickCodeInfo(benchmark::State& state) {
  mGetJson::QueryConfig config;
  config.ApiHost = ToUtf16(Service().HostPort());
  config.Checksum = kChecksum;
  config.CodePage = "UTF-8";
  if (!mGetJson::OpenSession()) state.SkipWithError("no session");
  // Sums UTF-16 units, not bytes; divided by the iterations it gives the "chars" counter, the mean
  // length of a reply.
  size_t bytes = 0;
  for (auto _ : state) {
    std::u16string reply = mGetJson::GetPickCodeInfo(u"vessademo1", config, nullptr);
    if (reply.empty()) state.SkipWithError("empty reply");
    bytes += reply.size();
    benchmark::DoNotOptimize(reply);
  }
  mGetJson::CloseHandles();
  state.SetItemsProcessed(state.iterations());
  state.counters["chars"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
// Wall time, because a request is mostly waiting, which the CPU time of this thread would leave
// out.
BENCHMARK(BM_GetPickCodeInfo)->UseRealTime();

// libcurl may call this several times for one body, so it appends. Returning any other number than
// the size given would make the transfer fail.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void BM_PlainCurlGet(benchmark::State& state) {
  std::string url = "http://" + Service().HostPort() + mGetJson::RequestObject("vessademo1", "0000000");
  // One handle serves all iterations, so libcurl can reuse its connection.
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    // Collect appends, so without this each reply would pile up on the one before.
    body.clear();
    if (curl_easy_perform(curl) != CURLE_OK || body.empty()) state.SkipWithError("GET failed");
    benchmark::DoNotOptimize(body);
  }
  curl_easy_cleanup(curl);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainCurlGet)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
