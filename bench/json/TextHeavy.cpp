// Writes the text-heavy benchmark file: an array of records whose texts are CJK, Greek,
// Cyrillic and emoji, with escapes, wide objects and deep nesting. The same bytes every
// time (a fixed seed), about SIZE_MB megabytes.
//   vessa_json_text_heavy OUT [SIZE_MB]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Builds the JSON text in one string and writes it to the output in blocks. main appends records
// until the target size is reached; Record lays out the keys and nesting, and Text and Number fill
// in the values through Words and the tables. One Random goes by reference through all of them, so
// its state is shared: adding, dropping or reordering a single draw changes every byte that
// follows. The generator is a xorshift, whose state must not be zero, since zero would give zero
// for ever.
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
};

const char* const kCjk[] = {"数据",   "下载", "链接",     "文件",      "网络",     "服务器",
                            "提取码", "分享", "東京",     "日本語",    "テキスト", "ファイル",
                            "한국어", "서버", "다운로드", "内容已复制"};
const char* const kGreek[] = {"αλφα", "βήτα", "γάμμα", "δέλτα", "λόγος", "φιλοσοφία", "θάλασσα", "ουρανός"};
const char* const kCyrillic[] = {"данные", "загрузка", "ссылка", "файл", "сеть", "сервер", "привет", "мир"};
// Several entries are more than one code point: a skin tone modifier, a variation selector, a pair
// of regional indicators and a zero width joiner sequence.
const char* const kEmoji[] = {"😀", "🚀", "🌍", "🎉", "👍🏽", "❤️", "🇯🇵", "👩‍💻"};
// Escapes as JSON writers give them: named ones, \u of BMP characters and of pairs.
const char* const kEscapes[] = {"\\n",     "\\t",     "\\\"",           "\\\\",  "\\/",
                                "\\u00e9", "\\u4e2d", "\\ud83d\\ude00", "\\r\\n"};

// N is deduced from the table, so a longer table needs no other change. The gap goes between
// words, not after the last, and a count of 0 appends nothing.
template <size_t N>
void Words(std::string& out, Random& r, const char* const (&words)[N], size_t count, const char* gap) {
  for (size_t i = 0; i < count; ++i) {
    if (i) out += gap;
    out += words[r.Below(N)];
  }
}

// The table words hold no quote, backslash or control character, so they go between the quotes
// unescaped. Escapes come from the default case alone.
void Text(std::string& out, Random& r) {
  out += '"';
  switch (r.Below(5)) {
    case 0: Words(out, r, kCjk, 4 + r.Below(40), ""); break;
    case 1: Words(out, r, kGreek, 3 + r.Below(20), " "); break;
    case 2: Words(out, r, kCyrillic, 3 + r.Below(20), " "); break;
    case 3: Words(out, r, kEmoji, 1 + r.Below(12), " "); break;
    default:
      // Makes 2 to 9 pieces, each of 1 to 4 CJK words, one escape and one Greek word, so that
      // escapes break up runs of multibyte text.
      for (size_t i = 0, n = 2 + r.Below(8); i < n; ++i) {
        Words(out, r, kCjk, 1 + r.Below(4), "");
        out += kEscapes[r.Below(std::size(kEscapes))];
        Words(out, r, kGreek, 1, "");
      }
  }
  out += '"';
}

// The integers run from -1000000000 to 999999999, inside the 32-bit range. For the others, the
// shift leaves 53 random bits and the divisor is 2^53, which gives a fraction from 0 up to but not
// including 1, then scaled by 1e6.
void Number(std::string& out, Random& r) {
  char buf[32];
  if (r.Below(2))
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(r.Below(2000000000)) - 1000000000);
  else
    std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(r.Next() >> 11) / 9007199254740992.0 * 1e6);
  out += buf;
}

void Record(std::string& out, Random& r, size_t id) {
  out += "{\"id\":" + std::to_string(id) + ",\"title\":";
  Text(out, r);
  out += ",\"body\":";
  Text(out, r);
  out += ",\"tags\":[";
  for (size_t i = 0, n = r.Below(6); i < n; ++i) {
    if (i) out += ',';
    Text(out, r);
  }
  out += "],\"score\":";
  Number(out, r);
  out += ",\"flags\":{\"seen\":true,\"pinned\":false,\"parent\":null}";
  if (id % 8 == 0) {  // a wide object
    out += ",\"fields\":{";
    for (size_t i = 0, n = 40 + r.Below(60); i < n; ++i) {
      if (i) out += ',';
      out += "\"field" + std::to_string(i) + "\":";
      if (r.Below(3))
        Text(out, r);
      else
        Number(out, r);
    }
    out += '}';
  }
  // Holds for ids 5, 21, 37 and so on, which are never multiples of 8, so no record is both wide
  // and deep.
  if (id % 16 == 5) {  // deep nesting: alternating objects and arrays
    const size_t depth = 20 + r.Below(80);
    out += ",\"thread\":";
    for (size_t i = 0; i < depth; ++i) {
      out += i % 2 ? "[" : "{\"reply\":";
    }
    Text(out, r);
    // Closes in reverse order by the same parity. A depth of 3 opens object, array, object and
    // closes with }, ], }. The test comes before the decrement, so the unsigned index still
    // reaches 0.
    for (size_t i = depth; i-- > 0;) out += i % 2 ? "]" : "}";
  }
  out += '}';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT [SIZE_MB]\n", argv[0]);
    return 2;
  }
  const size_t target = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 50) * 1000000;
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  Random r;
  std::string out = "[";
  size_t written = 0;
  // Counts the bytes written and those still in the buffer. The size is checked before each
  // record, so the file passes the target by part of the last one; a target of 0 gives an empty
  // array.
  for (size_t id = 0; written + out.size() < target; ++id) {
    if (id) out += ",\n";
    Record(out, r, id);
    if (out.size() >= 1 << 20) {
      written += std::fwrite(out.data(), 1, out.size(), f);
      out.clear();
    }
  }
  out += "]\n";
  written += std::fwrite(out.data(), 1, out.size(), f);
  // fclose writes out what stdio still holds, so a failure there also gives exit status 1.
  return std::fclose(f) == 0 && written > 0 ? 0 : 1;
}
