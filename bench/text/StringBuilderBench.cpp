// Appending many small pieces: cStringBuilder against std::u16string::append, and the
// growth of the time from 8 Mi to 64 Mi characters (linear means a ratio near 8).
#include <benchmark/benchmark.h>

#include <string>

#include "text/cStringBuilder.h"

namespace {

// Times building one long string from equal pieces, from an empty string or builder in each
// iteration, so growth and freeing are part of the time. The sizes are multiples of 16, so the
// division into pieces is exact: 8 Mi characters are 524288 appends. Items are characters, which
// makes rates comparable between sizes.
constexpr std::u16string_view kPiece = u"0123456789abcdef";  // 16 characters

void BM_StdU16StringAppend(benchmark::State& state) {
  const int64_t pieces = state.range(0) / 16;
  for (auto _ : state) {
    std::u16string s;
    for (int64_t i = 0; i < pieces; ++i) s.append(kPiece);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StringBuilderAppend(benchmark::State& state) {
  const int64_t pieces = state.range(0) / 16;
  const int32_t chunk = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    vessa::cStringBuilder sb;
    // Set before the first append, so that it holds for the whole build. The runs use 8192 and 16,
    // the latter the length of a single piece.
    sb.ChunkSize(chunk);
    for (int64_t i = 0; i < pieces; ++i) sb.Append(kPiece);
    benchmark::DoNotOptimize(sb.View().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr int64_t k8Mi = int64_t{8} << 20;
constexpr int64_t k64Mi = int64_t{64} << 20;

BENCHMARK(BM_StdU16StringAppend)->Arg(k8Mi)->Arg(k64Mi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringBuilderAppend)
    ->Args({k8Mi, 8192})
    ->Args({k64Mi, 8192})
    ->Args({k8Mi, 16})
    ->Args({k64Mi, 16})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
