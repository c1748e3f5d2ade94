// UTF-8 <-> UTF-16 conversion. Malformed input is replaced per maximal subpart, as
// browsers and iconv's //REPLACE-like decoders do.
#include "text/Utf.h"

#include "text/RuntimeError.h"

namespace vessa {

namespace {
std::u16string ToUtf16Unchecked(std::string_view in);
std::string ToUtf8Unchecked(std::u16string_view in);
}  // namespace

std::u16string ToUtf16(std::string_view in) {
  return RaiseOutOfMemory([&] { return ToUtf16Unchecked(in); });
}

std::string ToUtf8(std::u16string_view in) {
  return RaiseOutOfMemory([&] { return ToUtf8Unchecked(in); });
}

namespace {

std::u16string ToUtf16Unchecked(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* end = p + in.size();
  while (p < end) {
    unsigned c = *p;
    if (c < 0x80) {
      const auto* run = p + 1;
      while (run < end && *run < 0x80) ++run;
      const size_t start = out.size();
      out.resize(start + static_cast<size_t>(run - p));
      for (char16_t* d = out.data() + start; p < run; ++p, ++d) *d = *p;
      continue;
    }
    int extra;
    unsigned lo = 0x80, hi = 0xBF, cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out.push_back(u'\uFFFD');
      ++p;
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      if (p == end || *p < lo || *p > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (*p & 0x3F);
      lo = 0x80, hi = 0xBF;
      ++p;
    }
    if (!ok) {
      out.push_back(u'\uFFFD');
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string ToUtf8Unchecked(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned cp = in[i];
    if (cp < 0x80) {
      // Runs of ASCII are the common case: copy them in one go.
      size_t end = i + 1;
      while (end < in.size() && in[end] < 0x80) ++end;
      const size_t start = out.size();
      out.resize(start + (end - i));
      for (size_t k = i; k < end; ++k) out[start + (k - i)] = static_cast<char>(in[k]);
      i = end - 1;
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
        ++i;
      } else {
        cp = 0xFFFD;
      }
    }
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

}  // namespace

}  // namespace vessa
