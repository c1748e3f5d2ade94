// Code-page conversion over iconv, with UTF-8 handled directly (the common case).
#include "platform/internet/CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "text/Utf.h"

namespace vessa {

namespace {

bool IsUtf8(std::string_view name) {
  std::string n;
  for (char c : name)
    if (c != '-' && c != '_') n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n == "UTF8";
}

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

// iconv descriptors are costly to open; each thread keeps the last few it used, reset to
// the initial shift state before each use. kNone for a pair iconv does not know.
iconv_t Descriptor(const std::string& to, const std::string& from) {
  struct Entry {
    std::string to, from;
    iconv_t cd;
  };
  struct Cache {
    std::vector<Entry> entries;
    ~Cache() {
      for (Entry& e : entries)
        if (e.cd != kNone) iconv_close(e.cd);
    }
  };
  thread_local Cache cache;
  for (Entry& e : cache.entries)
    if (e.to == to && e.from == from) {
      if (e.cd != kNone) iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
      return e.cd;
    }
  if (cache.entries.size() >= 8) {
    if (cache.entries.front().cd != kNone) iconv_close(cache.entries.front().cd);
    cache.entries.erase(cache.entries.begin());
  }
  cache.entries.push_back({to, from, iconv_open(to.c_str(), from.c_str())});
  return cache.entries.back().cd;
}

// Runs cd over the input; onBad is called with the remaining input at an unconvertible
// sequence (errno EILSEQ or, at the end, EINVAL) and says how many bytes to skip (0 stops).
template <class OnBad>
void Run(iconv_t cd, std::string_view input, std::string& out, OnBad onBad) {
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
    int error = errno;
    out.append(buffer, o - buffer);
    if (rc != static_cast<size_t>(-1) || error == E2BIG) continue;
    size_t skip = onBad(std::string_view(in, inLeft), error, out);
    if (skip == 0 || skip > inLeft) break;
    in += skip;
    inLeft -= skip;
  }
  char* o = buffer;  // the closing shift sequence of a stateful code page
  size_t oLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buffer, o - buffer);
}

}  // namespace

std::string DefaultCodePage() {
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  std::string_view n = name ? name : "";
  if (n.empty() || n == "C" || n == "POSIX") return "UTF-8";
  std::string codeset;
  if (locale_t loc = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) {
    codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
  } else if (auto dot = n.find('.'); dot != std::string_view::npos) {
    codeset = std::string(n.substr(dot + 1, n.find('@', dot) - dot - 1));
  }
  if (codeset.empty() || codeset == "ANSI_X3.4-1968") return "UTF-8";
  return codeset;
}

bool IsKnownCodePage(std::string_view codePage) {
  if (IsUtf8(codePage)) return true;
  std::string cp(codePage);
  return Descriptor("UTF-16LE", cp) != kNone && Descriptor(cp, "UTF-16LE") != kNone;
}

std::u16string FromCodePage(std::string_view bytes, std::string_view codePage) {
  if (bytes.empty()) return {};
  if (IsUtf8(codePage)) return ToUtf16(bytes);
  iconv_t cd = Descriptor("UTF-16LE", std::string(codePage));
  if (cd == kNone) return ToUtf16(bytes);
  std::string utf16;
  utf16.reserve(bytes.size() * 2);
  Run(cd, bytes, utf16, [](std::string_view, int error, std::string& out) -> size_t {
    out.append("\xFD\xFF", 2);  // U+FFFD, little-endian
    return error == EILSEQ ? 1 : 0;
  });
  std::u16string text(utf16.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                    static_cast<unsigned char>(utf16[2 * i + 1]) << 8);
  return text;
}

std::string ToCodePage(std::u16string_view text, std::string_view codePage) {
  if (text.empty()) return {};
  if (IsUtf8(codePage)) return ToUtf8(text);
  iconv_t cd = Descriptor(std::string(codePage), "UTF-16LE");
  if (cd == kNone) return ToUtf8(text);
  std::string utf16;
  utf16.reserve(text.size() * 2);
  for (char16_t c : text) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  std::string out;
  out.reserve(text.size());
  Run(cd, utf16, out, [](std::string_view rest, int error, std::string& o) -> size_t {
    o += '?';
    if (error != EILSEQ) return 0;
    // A surrogate pair is one character.
    if (rest.size() >= 4) {
      unsigned hi = static_cast<unsigned char>(rest[0]) | static_cast<unsigned char>(rest[1]) << 8;
      unsigned lo = static_cast<unsigned char>(rest[2]) | static_cast<unsigned char>(rest[3]) << 8;
      if (hi >= 0xD800 && hi < 0xDC00 && lo >= 0xDC00 && lo < 0xE000) return 4;
    }
    return 2;
  });
  return out;
}

}  // namespace vessa
