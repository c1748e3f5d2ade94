// The JSON library on the shared corpus, beside RapidJSON (DOM and Writer),
// nlohmann/json, simdjson (DOM, the speed limit) and Qt's UTF conversions, phase by
// phase:
//   Convert/  UTF-8 <-> UTF-16 (ToUtf16 / ToUtf8 against QString::fromUtf8 / toUtf8)
//   Parse/    to a full tree: vessa-utf16 from UTF-16 text in memory (ParseJson),
//             vessa-utf8 from the UTF-8 bytes (ParseJsonUtf8), the peers from UTF-8
//   Write/    a tree to text: vessa-utf16 (ToJsonText), vessa-utf8 (ToJsonUtf8)
//   Whole/    UTF-8 bytes to a tree to UTF-8 bytes, the tree freed: what a
//             parse-and-rewrite program does in process
// Every figure is bytes per second of the corpus file's UTF-8 bytes, so phases add up.
// Beside the corpus, text_heavy.json: 50 MB of CJK, Greek, Cyrillic and emoji texts
// with escapes, wide objects and deep nesting (bench/json/TextHeavy.cpp).
// The Memory/ benchmarks parse once in a fresh process of this program (so no free
// room left by earlier benchmarks is filled) and report what the tree holds two ways:
// "tree_bytes", glibc's in-use bytes (allocator headers included), and "heap_bytes",
// how far the heap grew: the sbrk heap below its top free chunk plus the blocks mapped
// on their own, so the free gaps left between the tree's blocks count too.
//
// A number without ".", "e" or "E" reads as a 32-bit integer, and a larger one stops
// its object with an overflow message; twitter.json (64-bit ids) and citm_catalog.json
// (millisecond times) hold such numbers. Every parser therefore gets the corpus with
// ".0" after each integer outside the 32-bit range, so that ours builds the full tree.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "bench/json/WidenIntegers.h"
#include "json/JSON.h"
#include "text/Utf.h"

namespace {

struct Corpus {
  std::string utf8;
  std::u16string utf16;
};

// The text-heavy file is generated into the build tree, the corpus is shared.
constexpr const char* kTextHeavy = "text_heavy.json";

const Corpus& Load(const std::string& name) {
  static std::map<std::string, Corpus> cache;
  auto [it, added] = cache.try_emplace(name);
  if (added) {
    std::ifstream f(
        name == kTextHeavy ? std::string(VESSA_TEXT_HEAVY) : std::string(VESSA_BENCH_DATA) + "/" + name,
        std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    it->second.utf8 = WidenLargeIntegers(s.str());
    it->second.utf16 = vessa::ToUtf16(it->second.utf8);
  }
  return it->second;
}

struct HeapFigures {
  size_t inUse;  // in use, blocks the allocator mapped on their own included
  size_t taken;  // the sbrk heap but its top free chunk (keepcost), and the mapped blocks
};

HeapFigures Heap() {
  const struct mallinfo2 m = mallinfo2();
  return {m.uordblks + m.hblkhd, m.arena - m.keepcost + m.hblkhd};
}

void VessaToUtf16(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  for (auto _ : state) {
    std::u16string text = vessa::ToUtf16(c.utf8);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

// The conversion alone, into a buffer the caller holds (as ParseJsonUtf8 converts its
// strings): ToUtf16 adds allocating a fresh std::u16string each time, as QString::fromUtf8
// allocates a fresh QString.
void VessaIntoUtf16(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  std::u16string buffer(c.utf8.size(), u'\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(vessa::Utf8ToUtf16(c.utf8.data(), c.utf8.size(), buffer.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void VessaIntoUtf8(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  std::string buffer(c.utf16.size() * 3, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(vessa::Utf16ToUtf8(c.utf16.data(), c.utf16.size(), buffer.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void QtFromUtf8(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  for (auto _ : state) {
    QString text = QString::fromUtf8(c.utf8.data(), static_cast<qsizetype>(c.utf8.size()));
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void VessaToUtf8(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  for (auto _ : state) {
    std::string bytes = vessa::ToUtf8(c.utf16);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void QtToUtf8(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  const QString text = QString::fromUtf8(c.utf8.data(), static_cast<qsizetype>(c.utf8.size()));
  for (auto _ : state) {
    QByteArray bytes = text.toUtf8();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void VessaParse(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  for (auto _ : state) {
    vessa::Value v = vessa::ParseJson(c.utf16);
    benchmark::DoNotOptimize(v);
  }
  if (!vessa::LastParseError().empty()) state.SkipWithError("parse error");
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void VessaParseUtf8(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  for (auto _ : state) {
    vessa::Value v = vessa::ParseJsonUtf8(c.utf8);
    benchmark::DoNotOptimize(v);
  }
  if (!vessa::LastParseError().empty()) state.SkipWithError("parse error");
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

// One object of 100,000 members whose keys are random texts of 6 to 14 letters and a
// number, and 10,000 objects of 16 such members: the hash index's common load.
const Corpus& RandomKeys(int objects, int members) {
  static std::map<std::pair<int, int>, Corpus> cache;
  auto [it, added] = cache.try_emplace({objects, members});
  if (added) {
    uint64_t x = 0x9E3779B97F4A7C15ull;
    std::string& s = it->second.utf8;
    s = "[";
    for (int o = 0; o < objects; ++o) {
      s += o ? ",{" : "{";
      for (int m = 0; m < members; ++m) {
        const auto next = [&x] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
        s += m ? ",\"" : "\"";
        for (int k = 0, len = 6 + static_cast<int>(next() % 9); k < len; ++k)
          s += static_cast<char>('a' + next() % 26);
        s += std::to_string(m) + "\":" + std::to_string(m);  // the number keeps keys distinct
      }
      s += "}";
    }
    s += "]";
    it->second.utf16 = vessa::ToUtf16(s);
  }
  return it->second;
}

void VessaParseRandomKeys(benchmark::State& state) {
  const Corpus& c = RandomKeys(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    vessa::Value v = vessa::ParseJson(c.utf16);
    benchmark::DoNotOptimize(v);
  }
  if (!vessa::LastParseError().empty()) state.SkipWithError("parse error");
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

// Objects of 64 members whose keys have one length and differ only in four digits
// before their end: colliding, with the same first and last four characters (which a
// print of length and ends cannot tell apart), or random letters before the digits.
const Corpus& LongKeys(int objects, int length, bool colliding) {
  static std::map<std::pair<int, bool>, Corpus> cache;
  auto [it, added] = cache.try_emplace({length, colliding});
  if (added) {
    uint64_t x = 0x9E3779B97F4A7C15ull;
    const auto next = [&x] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
    std::string& s = it->second.utf8;
    s = "[";
    for (int o = 0; o < objects; ++o) {
      s += o ? ",{" : "{";
      for (int m = 0; m < 64; ++m) {
        s += m ? ",\"" : "\"";
        std::string key;
        for (int k = 0; k < length - 8; ++k) key += colliding ? 'x' : static_cast<char>('a' + next() % 26);
        const std::string digits = std::to_string(1000 + m);
        s += colliding ? "kkkk" + key.substr(4) + digits + "kkkk" : key + digits + "kkkk";
        s += "\":" + std::to_string(m);
      }
      s += "}";
    }
    s += "]";
    it->second.utf16 = vessa::ToUtf16(s);
  }
  return it->second;
}

void VessaParseLongKeys(benchmark::State& state) {
  const Corpus& c =
      LongKeys(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2));
  for (auto _ : state) {
    vessa::Value v = vessa::ParseJson(c.utf16);
    benchmark::DoNotOptimize(v);
  }
  if (!vessa::LastParseError().empty()) state.SkipWithError("parse error");
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void RapidParse(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(c.utf8.data(), c.utf8.size());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

// The same with doubles read to the nearest, as ours are (its default may miss by a unit
// in the last place).
void RapidParseFullPrecision(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse<rapidjson::kParseFullPrecisionFlag>(c.utf8.data(), c.utf8.size());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void NlohmannParse(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(c.utf8);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void SimdjsonParse(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  const simdjson::padded_string padded(c.utf8);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element e;
    if (parser.parse(padded).get(e)) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(e);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void VessaWrite(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  const vessa::Value v = vessa::ParseJson(c.utf16);
  for (auto _ : state) {
    std::u16string text = vessa::ToJsonText(v);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void VessaWriteUtf8(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  const vessa::Value v = vessa::ParseJson(c.utf16);
  for (auto _ : state) {
    std::string text = vessa::ToJsonUtf8(v);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void RapidWrite(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  rapidjson::Document d;
  d.Parse(c.utf8.data(), c.utf8.size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void NlohmannWrite(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  const nlohmann::json j = nlohmann::json::parse(c.utf8);
  for (auto _ : state) {
    std::string text = j.dump();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void VessaWhole(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  for (auto _ : state) {
    std::string text;
    {
      const vessa::Value v = vessa::ParseJsonUtf8(c.utf8);
      text = vessa::ToJsonUtf8(v);
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

void RapidWhole(benchmark::State& state, const std::string& name) {
  const Corpus& c = Load(name);
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    {
      rapidjson::Document d;
      d.Parse(c.utf8.data(), c.utf8.size());
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      d.Accept(writer);
    }
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(state.iterations() * c.utf8.size());
}

// The argument that makes this program a child measuring one parse: PARSER FILE.
constexpr const char* kTreeHeapChild = "--tree-heap-child";

template <class Parse>
void PrintTreeHeap(Parse parse) {
  const HeapFigures before = Heap();
  auto tree = parse();
  const HeapFigures after = Heap();
  benchmark::DoNotOptimize(tree);
  std::printf("%zu %zu\n", after.inUse - before.inUse, after.taken - before.taken);
}

// The child: loads the file, then parses it once and prints both figures.
int TreeHeapChild(const std::string& parser, const std::string& name) {
  const Corpus& c = Load(name);
  if (parser == "vessa-utf16")
    PrintTreeHeap([&] { return vessa::ParseJson(c.utf16); });
  else if (parser == "vessa-utf8")
    PrintTreeHeap([&] { return vessa::ParseJsonUtf8(c.utf8); });
  else if (parser == "rapidjson")
    PrintTreeHeap([&] {
      auto d = std::make_unique<rapidjson::Document>();
      d->Parse(c.utf8.data(), c.utf8.size());
      return d;
    });
  else if (parser == "nlohmann")
    PrintTreeHeap([&] { return nlohmann::json::parse(c.utf8); });
  else
    return 2;
  return 0;
}

void TreeMemory(benchmark::State& state, const std::string& parser, const std::string& name) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return state.SkipWithError("no path to this program");
  self[length] = '\0';
  size_t inUse = 0, taken = 0;
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) return state.SkipWithError("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string flag = kTreeHeapChild, p = parser, n = name;
    char* argv[] = {self, flag.data(), p.data(), n.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    const bool read = in && std::fscanf(in, "%zu %zu", &inUse, &taken) == 2;
    if (in) std::fclose(in);
    int status = 0;
    if (spawned == 0) waitpid(child, &status, 0);
    if (spawned != 0 || !read || status != 0) return state.SkipWithError("the measuring child failed");
  }
  state.counters["tree_bytes"] = static_cast<double>(inUse);
  state.counters["heap_bytes"] = static_cast<double>(taken);
}

const int kRegistered = [] {
  for (const char* file : {"canada.json", "citm_catalog.json", "twitter.json", kTextHeavy}) {
    const std::string f = file;
    using Fn = void (*)(benchmark::State&, const std::string&);
    for (auto [phase, fn] : {std::pair<const char*, Fn>{"Convert/ToUtf16/vessa/", VessaToUtf16},
                             {"Convert/ToUtf16/vessa-into/", VessaIntoUtf16},
                             {"Convert/ToUtf16/qt/", QtFromUtf8},
                             {"Convert/ToUtf8/vessa/", VessaToUtf8},
                             {"Convert/ToUtf8/vessa-into/", VessaIntoUtf8},
                             {"Convert/ToUtf8/qt/", QtToUtf8},
                             {"Parse/vessa-utf8/", VessaParseUtf8},
                             {"Write/vessa-utf8/", VessaWriteUtf8},
                             {"Whole/vessa/", VessaWhole},
                             {"Whole/rapidjson/", RapidWhole}})
      benchmark::RegisterBenchmark((phase + f).c_str(), fn, f)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Parse/vessa-utf16/" + f).c_str(), VessaParse, f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Parse/rapidjson/" + f).c_str(), RapidParse, f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Parse/rapidjson-full/" + f).c_str(), RapidParseFullPrecision, f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Parse/nlohmann/" + f).c_str(), NlohmannParse, f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Parse/simdjson/" + f).c_str(), SimdjsonParse, f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Write/vessa-utf16/" + f).c_str(), VessaWrite, f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Write/rapidjson/" + f).c_str(), RapidWrite, f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Write/nlohmann/" + f).c_str(), NlohmannWrite, f)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Parse/vessa/random_keys", VessaParseRandomKeys)
      ->Args({1, 100000})
      ->Args({10000, 16})
      ->Unit(benchmark::kMillisecond);
  // 1,000 objects of 64 keys of 240 characters (16 MB), random and colliding.
  for (auto [name, colliding] :
       {std::pair{"Parse/vessa/long_keys/random", 0}, std::pair{"Parse/vessa/long_keys/colliding", 1}})
    benchmark::RegisterBenchmark(name, VessaParseLongKeys)
        ->Args({1000, 240, colliding})
        ->Unit(benchmark::kMillisecond);
  // One child each: its figures are the same every time.
  for (const char* file : {"canada.json", "citm_catalog.json", "twitter.json", kTextHeavy})
    for (const char* parser : {"vessa-utf16", "vessa-utf8", "rapidjson", "nlohmann"})
      benchmark::RegisterBenchmark(("Memory/" + std::string(parser) + "/" + file).c_str(), TreeMemory,
                                   std::string(parser), std::string(file))
          ->Iterations(1);
  return 0;
}();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kTreeHeapChild) == 0) return TreeHeapChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
