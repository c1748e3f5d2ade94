// One parse of a corpus file, tree freed, for counting instructions:
//   valgrind --tool=callgrind --instr-atstart=no vessa_json_parse_once FILE [utf8|utf16|whole]
// Only the parse and the freeing of the tree are counted (a first, uncounted parse
// warms the caches of the allocator and the parser's thread state); "whole" parses
// from UTF-8 and writes the tree back with ToJsonUtf8, as Whole/ of vessa_json_bench.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/json/WidenIntegers.h"
#include "json/JSON.h"
#include "text/Utf.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [utf8|utf16|whole]\n", argv[0]);
    return 2;
  }
  std::ifstream f(argv[1], std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  const std::string utf8 = WidenLargeIntegers(s.str());
  const std::string mode = argc > 2 ? argv[2] : "utf8";
  const bool wide = mode == "utf16";
  const std::u16string utf16 = vessa::ToUtf16(utf8);
  const auto parse = [&] {
    vessa::Value v = wide ? vessa::ParseJson(utf16) : vessa::ParseJsonUtf8(utf8);
    const bool failed = v.IsNothing() || !vessa::LastParseError().empty();
    return mode == "whole" ? failed || vessa::ToJsonUtf8(v).empty() : failed;
  };
  parse();
  CALLGRIND_START_INSTRUMENTATION;
  const bool failed = parse();
  CALLGRIND_STOP_INSTRUMENTATION;
  if (failed) std::fprintf(stderr, "parse error\n");
  return failed ? 1 : 0;
}
