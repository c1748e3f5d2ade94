// The stand-in service under many parallel keep-alive clients: each client a libcurl
// easy handle of its own that keeps its connection from one request to the next.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/mGetJson.h"
#include "tests/support/StandIn.h"

namespace {

using namespace vessa;

size_t Discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// 1,000 API requests spread over range(0) clients at once.
void BM_StandInParallelKeepAlive(benchmark::State& state) {
  standin::Service service;
  if (!service.Start()) state.SkipWithError("no service");
  const int clients = static_cast<int>(state.range(0));
  const int perClient = 1000 / clients;
  const std::string url = service.BaseUrl() + mGetJson::RequestObject("vessademo1", "0000000");
  std::vector<CURL*> handles(clients);
  for (CURL*& e : handles) {
    e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Discard);
  }
  std::atomic<int> failures{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    threads.reserve(clients);
    for (CURL* e : handles)
      threads.emplace_back([&, e] {
        for (int i = 0; i < perClient; ++i)
          if (curl_easy_perform(e) != CURLE_OK) ++failures;
      });
    for (std::thread& t : threads) t.join();
  }
  if (failures) state.SkipWithError("a request failed");
  for (CURL* e : handles) curl_easy_cleanup(e);
  state.SetItemsProcessed(state.iterations() * clients * perClient);
}
BENCHMARK(BM_StandInParallelKeepAlive)->Arg(8)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
