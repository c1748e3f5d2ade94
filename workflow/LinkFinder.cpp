// FindLinks: prefix matching over a lower-cased copy, then the bare pick codes between.
#include "workflow/LinkFinder.h"

#include <algorithm>

namespace vessa {

namespace {

constexpr std::size_t kPickCodeLength = 10;

char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v' || c == u'\u00A0' || c == u'\u3000';
}

bool IsLineBreak(char16_t c) {
  return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

// A character that continues a host name: a link glued to one is no link of ours.
bool ContinuesName(char16_t c) {
  return IsPickCodeChar(c) || c == u'.' || c == u'-' || c == u'_' || c == u'/' || c == u'@';
}

// Characters a link may go on with after its pick code (the path's rest, a query, a
// fragment): printable ASCII but for quotes, brackets and angle brackets.
bool InLinkTail(char16_t c) {
  if (c <= u' ' || c >= 0x7F) return false;
  switch (c) {
    case u'"':
    case u'\'':
    case u'`':
    case u'<':
    case u'>':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'{':
    case u'}': return false;
    default: return true;
  }
}

bool EndsSentence(char16_t c) {
  return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?';
}

std::u16string LowerCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = Lower(c);
  return out;
}

// A prefix setting as host (lower case) and path: "http://Share1.example.com/file/" is
// "share1.example.com" and "/file/".
struct Prefix {
  std::u16string Host, Path;
};

Prefix ParsePrefix(std::u16string_view setting) {
  std::u16string lower = LowerCase(setting);
  std::size_t start = 0;
  for (std::u16string_view scheme : {u"https://", u"http://"})
    if (std::u16string_view(lower).starts_with(scheme)) {
      start = scheme.size();
      break;
    }
  std::size_t slash = setting.find(u'/', start);
  if (slash == std::u16string_view::npos) return {lower.substr(start), u"/"};
  return {lower.substr(start, slash - start), std::u16string(setting.substr(slash))};
}

// The links of one prefix, appended to out.
void FindPrefixLinks(std::u16string_view text, std::u16string_view lower, const Prefix& prefix,
                     std::vector<FoundLink>& out, std::size_t max) {
  if (prefix.Host.empty()) return;
  for (std::size_t at = 0; out.size() < max;) {
    const std::size_t host = lower.find(prefix.Host, at);
    if (host == std::u16string_view::npos) return;
    at = host + 1;
    std::size_t begin = host;
    for (std::u16string_view scheme : {u"https://", u"http://"})
      if (host >= scheme.size() && lower.substr(host - scheme.size(), scheme.size()) == scheme) {
        begin = host - scheme.size();
        break;
      }
    if (begin > 0 && ContinuesName(text[begin - 1])) continue;
    const std::size_t path = host + prefix.Host.size();
    if (text.substr(path, prefix.Path.size()) != prefix.Path) continue;
    const std::size_t code = path + prefix.Path.size();
    std::size_t end = code;
    while (end < text.size() && IsPickCodeChar(text[end])) ++end;
    if (end == code) continue;
    const std::size_t codeEnd = end;
    if (end < text.size() && (text[end] == u'/' || text[end] == u'?' || text[end] == u'#')) {
      while (end < text.size() && InLinkTail(text[end])) ++end;
      while (end > codeEnd && EndsSentence(text[end - 1])) --end;
    }
    out.push_back({begin, std::u16string(text.substr(begin, end - begin)),
                   std::u16string(text.substr(code, codeEnd - code)), false});
    at = end;
  }
}

}  // namespace

bool IsPickCodeChar(char16_t c) {
  return IsDigit(c) || (Lower(c) >= u'a' && Lower(c) <= u'z');
}

bool IsPlausiblePickCode(std::u16string_view piece) {
  if (piece.size() != kPickCodeLength) return false;
  bool digit = false, letter = false;
  for (char16_t c : piece) {
    if (!IsPickCodeChar(c)) return false;
    (IsDigit(c) ? digit : letter) = true;
  }
  return digit && letter;
}

bool CannotBePickCode(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) {
    return c == u'/' || c == u':' || c == u'?' || c == u'#' || c >= 0x7F || IsBlank(c) || IsLineBreak(c);
  });
}

std::vector<FoundLink> FindLinks(std::u16string_view text, std::u16string_view sharePrefix1,
                                 std::u16string_view sharePrefix2, const FindOptions& options) {
  const std::u16string lower = LowerCase(text);
  std::vector<FoundLink> links;
  for (std::u16string_view setting : {sharePrefix1, sharePrefix2})
    if (!setting.empty()) FindPrefixLinks(text, lower, ParsePrefix(setting), links, options.Max);
  // One prefix's host may hold the other's: of overlapping matches the first one stays.
  std::stable_sort(links.begin(), links.end(),
                   [](const FoundLink& a, const FoundLink& b) { return a.Begin < b.Begin; });
  std::vector<FoundLink> out;
  std::size_t covered = 0;  // the end of the last link kept
  std::size_t next = 0;     // the first link of `links` not yet passed
  auto keepLinksBefore = [&](std::size_t position) {
    for (; next < links.size() && links[next].Begin < position && out.size() < options.Max; ++next) {
      if (links[next].Begin < covered) continue;
      covered = links[next].Begin + links[next].Text.size();
      out.push_back(std::move(links[next]));
    }
  };
  if (options.BareCodes) {
    // Blank-separated pieces; a piece that overlaps a link is part of that link's text.
    for (std::size_t i = 0; i < text.size() && out.size() < options.Max;) {
      while (i < text.size() && (IsBlank(text[i]) || IsLineBreak(text[i]))) ++i;
      const std::size_t start = i;
      while (i < text.size() && !IsBlank(text[i]) && !IsLineBreak(text[i])) ++i;
      if (i == start) break;
      keepLinksBefore(i);
      const std::u16string_view piece = text.substr(start, i - start);
      if (start >= covered && IsPlausiblePickCode(piece) && out.size() < options.Max)
        out.push_back({start, std::u16string(piece), std::u16string(piece), true});
    }
  }
  keepLinksBefore(text.size());
  return out;
}

std::vector<std::u16string> FindLinkTexts(std::u16string_view text, std::u16string_view sharePrefix1,
                                          std::u16string_view sharePrefix2, const FindOptions& options) {
  std::vector<std::u16string> texts;
  for (FoundLink& link : FindLinks(text, sharePrefix1, sharePrefix2, options))
    texts.push_back(std::move(link.Text));
  return texts;
}

}  // namespace vessa
