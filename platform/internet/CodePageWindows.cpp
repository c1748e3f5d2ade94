// Code-page conversion on Windows through MultiByteToWideChar and WideCharToMultiByte,
// one character at a time so that what does not convert follows the same rules as on
// Linux: U+FFFD for each byte that does not decode, "?" for each character that does
// not encode (never a best-fit look-alike). UTF-8 is handled directly.
#include <windows.h>

#include <cctype>
#include <charconv>
#include <string>

#include "platform/internet/CodePage.h"
#include "text/Utf.h"

namespace vessa {

namespace {

std::string Canonical(std::string_view name) {
  std::string n;
  for (char c : name)
    if (c != '-' && c != '_') n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n;
}

// The Windows code page of a character-set name as iconv spells it ("GBK", "CP936",
// "WINDOWS-1252", "ISO-8859-1"); 0 when there is none.
UINT CodePageNumber(std::string_view name) {
  const std::string n = Canonical(name);
  struct Alias {
    const char* name;
    UINT number;
  };
  static constexpr Alias kAliases[] = {
      {"UTF8", CP_UTF8}, {"GBK", 936},     {"GB2312", 936},    {"EUCCN", 936},     {"BIG5", 950},
      {"SHIFTJIS", 932}, {"SJIS", 932},    {"EUCKR", 949},     {"GB18030", 54936}, {"ISO88591", 28591},
      {"LATIN1", 28591}, {"ASCII", 20127}, {"USASCII", 20127}, {"KOI8R", 20866},   {"ISO88595", 28595}};
  for (const Alias& a : kAliases)
    if (n == a.name) return a.number;
  std::string_view digits = n;
  for (std::string_view prefix : {"WINDOWS", "CP"})
    if (digits.substr(0, prefix.size()) == prefix) {
      digits.remove_prefix(prefix.size());
      break;
    }
  UINT number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return 0;
  CPINFO info;
  return GetCPInfo(number, &info) ? number : 0;
}

}  // namespace

std::string DefaultCodePage() {
  const UINT acp = GetACP();
  return acp == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(acp);
}

bool IsKnownCodePage(std::string_view codePage) {
  return CodePageNumber(codePage) != 0;
}

std::u16string FromCodePage(std::string_view bytes, std::string_view codePage) {
  const UINT cp = CodePageNumber(codePage);
  if (cp == 0 || cp == CP_UTF8) return ToUtf16(bytes);
  CPINFO info{};
  GetCPInfo(cp, &info);
  std::u16string text;
  text.reserve(bytes.size());
  wchar_t units[4];
  for (std::size_t i = 0; i < bytes.size();) {
    // A character is one byte, or two after a lead byte; GB18030's four-byte forms are
    // tried when two do not decode.
    std::size_t taken = 0;
    for (std::size_t len : {1, 2, 4}) {
      if (len > static_cast<std::size_t>(info.MaxCharSize) || i + len > bytes.size()) break;
      if (len == 1 && info.MaxCharSize > 1 && IsDBCSLeadByteEx(cp, static_cast<BYTE>(bytes[i]))) continue;
      const int n =
          MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data() + i, static_cast<int>(len), units, 4);
      if (n > 0) {
        text.append(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(n));
        taken = len;
        break;
      }
    }
    if (taken == 0) {
      // A lead byte cut off by the end counts as one undecodable sequence, as on Linux.
      text += u'\xFFFD';
      taken = 1;
    }
    i += taken;
  }
  return text;
}

std::string ToCodePage(std::u16string_view text, std::string_view codePage) {
  const UINT cp = CodePageNumber(codePage);
  if (cp == 0 || cp == CP_UTF8) return ToUtf8(text);
  std::string out;
  out.reserve(text.size());
  char bytes[8];
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;  // a surrogate pair is one character
    if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      len = 2;
    BOOL usedDefault = FALSE;
    const bool canTellDefault = cp != 65000 && cp != 54936;
    const int n = WideCharToMultiByte(
        cp, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(text.data() + i), static_cast<int>(len),
        bytes, sizeof bytes, nullptr, canTellDefault ? &usedDefault : nullptr);
    if (n <= 0 || usedDefault)
      out += '?';
    else
      out.append(bytes, static_cast<std::size_t>(n));
    i += len;
  }
  return out;
}

}  // namespace vessa
