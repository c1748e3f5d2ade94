// Reading the settings file; defaults are neutral example.com placeholders.
#include "workflow/Settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "json/JSON.h"
#include "json/JSONReaders.h"
#include "net/mGetJson.h"
#include "platform/Compiler.h"
#include "platform/files/FileRead.h"
#include "platform/files/UserFolders.h"
#include "platform/internet/CodePage.h"
#include "platform/internet/Url.h"
#include "text/Hex.h"
#include "text/Utf.h"

namespace vessa {

namespace {

using TextKey = SettingsTextKey;

constexpr TextKey kTextKeys[] = {
    {u"apiHost", &Settings::ApiHost, false},           {u"checksum", &Settings::Checksum, false},
    {u"credential", &Settings::Credential, true},      {u"sharePrefix1", &Settings::SharePrefix1, false},
    {u"sharePrefix2", &Settings::SharePrefix2, false}, {u"sampleLink", &Settings::SampleLink, false},
    {u"feedbackPage", &Settings::FeedbackPage, false}, {u"caption", &Settings::Caption, false},
    {u"appTitle", &Settings::AppTitle, false},         {u"downloadFolder", &Settings::DownloadFolder, false},
};

std::string Quoted(std::u16string_view key) {
  return "\"" + ToUtf8(key) + "\"";
}

/// Longest stretch of an unknown key shown in a message.
constexpr std::size_t kMaxKeyShown = 64;

// A key from the file, for a message: quoted, at most kMaxKeyShown characters, control
// characters (C0, DEL, C1) as JSON escapes, so that it shows as plain text anywhere.
std::string ShownKey(std::u16string_view key) {
  const bool cut = key.size() > kMaxKeyShown;
  std::u16string shown;
  for (char16_t c : key.substr(0, kMaxKeyShown)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      shown += u"\\u00";
      AppendHex<2>(shown, c, HexCase::Lower);
    } else {
      shown.push_back(c);
    }
  }
  return Quoted(shown) + (cut ? "..." : "");
}

SettingsResult Failed(SettingsResult r, const std::string& message) {
  r.Ok = false;
  r.Error = r.Path + ": " + message;
  r.Reason = message;
  return r;
}

bool ParsePort(std::string_view text, uint16_t& port) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// Line and column (1-based, in characters) of a place in the text.
struct Place {
  std::size_t Line = 1, Column = 1;
  std::string ToString() const { return std::to_string(Line) + ":" + std::to_string(Column); }
};

Place PlaceOf(std::u16string_view text, std::size_t index) {
  Place p;
  for (std::size_t k = 0; k < index && k < text.size(); ++k) {
    if (text[k] == u'\n') {
      ++p.Line;
      p.Column = 1;
    } else if (text[k] < 0xDC00 || text[k] > 0xDFFF) {  // a surrogate pair is one character
      ++p.Column;
    }
  }
  return p;
}

bool IsKnownKey(std::u16string_view key) {
  for (const TextKey& k : kTextKeys)
    if (key == k.Key) return true;
  return key == u"codePage" || key == u"downloadManager" || key == u"maxReplyBytes" ||
         key == u"queryDeadlineSeconds" || key == u"endpoint" || key == u"host" || key == u"port" ||
         key == u"path" || key == u"secret" || key == u"scheme";
}

using Member = SettingsMember;

// The scan behind ScanSettingsText. The parser stays the judge of what the settings
// hold; this scan says where. Messages never quote the text, only the names of known
// settings.
class SettingsScan {
 public:
  explicit SettingsScan(std::u16string_view text, SettingsLayout& out) : t(text), m_out(out) {}

  bool Run() {
    Blanks();
    if (i >= t.size() || t[i] != u'{') return Fail(i, "the settings must be a JSON object");
    m_out.OpenAt = i;
    if (!Object(&m_out.Members, &m_out.CloseAt)) return false;
    Blanks();  // what follows is not read, but a comment there is still a comment
    return true;
  }

 private:
  bool Fail(std::size_t at, std::string why) {
    m_out.At = at;
    m_out.Why = std::move(why);
    return false;
  }

  // The parser's own blank and comment rules; notes whether any comment was passed.
  void Blanks() {
    const std::size_t end = SkipJsonBlanks(t, i);
    const std::u16string_view passed = t.substr(i, end - i);
    if (passed.find(u"//") != passed.npos || passed.find(u"/*") != passed.npos) m_out.Comments = true;
    i = end;
  }

  bool String(std::u16string* out) {
    const std::size_t open = i;
    const char16_t quote = t[i++];
    while (i < t.size()) {
      const char16_t c = t[i];
      if (c == u'\\') {
        i += i + 1 < t.size() && t[i + 1] == u'u' ? 6 : 2;
        if (out) out->push_back(u'?');
      } else if (c == quote) {
        ++i;
        return true;
      } else {
        if (out && c != u'\r' && c != u'\n' && c != u'\t' && c != u' ') out->push_back(c);
        ++i;
      }
    }
    return Fail(open, "unterminated string");
  }

  bool Word(std::u16string_view word) {
    if (t.substr(i, word.size()) != word)
      return Fail(i, "not a value (a text in quotes, a number, true, false or null)");
    i += word.size();
    return true;
  }

  bool Value(Member* member) {
    Blanks();
    if (i >= t.size()) return Fail(i, "a value is missing at the end");
    switch (t[i]) {
      case u'{':
        if (member) member->IsObject = true;
        return Object(member ? &member->Members : nullptr, member ? &member->CloseAt : nullptr);
      case u'[': return Array();
      case u'"':
      case u'\'': return String(nullptr);
      case u't': return Word(u"true");
      case u'f': return Word(u"false");
      case u'n': return Word(u"null");
      default: break;
    }
    const std::size_t start = i;
    std::string token;
    while (i < t.size() && std::u16string_view(u"+-0123456789.eE").find(t[i]) != std::u16string_view::npos)
      token.push_back(static_cast<char>(t[i++]));
    if (token.empty()) return Fail(start, "not a value (a text in quotes, a number, true, false or null)");
    double number = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), number);
    if (ec != std::errc() || end != token.data() + token.size()) return Fail(start, "not a number");
    return true;
  }

  // After a member or element: the closing bracket, or "," (which may also stand right
  // before the closing bracket); like the parser, the next member or element may also
  // follow without one.
  bool Next(char16_t close, bool& more, std::size_t* commaAt, std::size_t* closeAt) {
    Blanks();
    if (i >= t.size()) return Fail(i, std::string(close == u'}' ? "'}'" : "']'") + " missing at the end");
    more = t[i] != close;
    if (more && t[i] == u',') {
      const std::size_t comma = i++;
      if (commaAt) *commaAt = comma;
      Blanks();
      if (i < t.size() && t[i] == close) {
        m_out.TrailingCommas.push_back(comma);
        more = false;
      }
    }
    if (!more) {
      if (closeAt) *closeAt = i;
      ++i;
    }
    return true;
  }

  bool Array() {
    ++i;
    Blanks();
    if (i < t.size() && t[i] == u']') return ++i, true;
    for (bool more = true; more;) {
      if (!Value(nullptr) || !Next(u']', more, nullptr, nullptr)) return false;
    }
    return true;
  }

  bool Object(std::vector<Member>* members, std::size_t* closeAt) {
    ++i;
    std::vector<Member> own;
    if (!members) members = &own;
    Blanks();
    if (i < t.size() && t[i] == u'}') {
      if (closeAt) *closeAt = i;
      return ++i, true;
    }
    for (bool more = true; more;) {
      Blanks();
      if (i >= t.size()) return Fail(i, "'}' missing at the end");
      Member m;
      m.KeyAt = i;
      if (t[i] == u'"' || t[i] == u'\'') {
        if (!String(&m.Key)) return false;
      } else {
        while (i < t.size() && t[i] != u':' && t[i] != u',' && t[i] != u'}' && t[i] != u'\n') {
          if (t[i] != u' ' && t[i] != u'\t' && t[i] != u'\r') m.Key.push_back(t[i]);
          ++i;
        }
        if (m.Key.empty()) return Fail(m.KeyAt, "a key in quotes expected");
      }
      Blanks();
      if (i >= t.size()) return Fail(i, "'}' missing at the end");
      if (t[i] != u':') return Fail(i, "':' missing after a key");
      ++i;
      for (const Member& earlier : *members)
        if (earlier.Key == m.Key)
          return Fail(m.KeyAt,
                      IsKnownKey(m.Key) ? "duplicate key \"" + ToUtf8(m.Key) + "\"" : "duplicate key");
      Blanks();
      m.ValueAt = i;
      if (!Value(&m)) return false;
      m.ValueEnd = i;
      members->push_back(std::move(m));
      if (!Next(u'}', more, &members->back().CommaAt, closeAt)) return false;
    }
    return true;
  }

  std::u16string_view t;
  SettingsLayout& m_out;
  std::size_t i = 0;
};

// Reads the parsed settings; messages carry the place of the member they are about.
class Reader {
 public:
  Reader(SettingsResult& r, std::u16string_view text, const std::vector<Member>* members)
      : m_r(r), m_text(text), m_members(members) {}

  /// "PATH:LINE:COLUMN: message" at the member's value (or key), "PATH: message" when the
  /// place is not known.
  bool Fail(const Member* at, const std::string& message, bool atKey = false) {
    m_r.Ok = false;
    m_r.Error = m_r.Path + Where(at, atKey) + message;
    m_r.Reason = message;
    return false;
  }
  void Warn(const Member* at, const std::string& message) {
    m_r.Warnings.push_back(m_r.Path + Where(at, true) + message);
  }
  const Member* Find(std::u16string_view key, const std::vector<Member>* in) const {
    if (!in) return nullptr;
    for (const Member& m : *in)
      if (m.Key == key) return &m;
    return nullptr;
  }
  const std::vector<Member>* Top() const { return m_members; }

 private:
  std::string Where(const Member* at, bool atKey) const {
    if (!at) return ": ";
    return ":" + PlaceOf(m_text, atKey ? at->KeyAt : at->ValueAt).ToString() + ": ";
  }

  SettingsResult& m_r;
  std::u16string_view m_text;
  const std::vector<Member>* m_members;
};

// The download manager given as an object of fields (an "endpoint" URL first, the
// other fields over it).
bool ReadEndpointObject(const Dictionary& d, const Member* at, DownloadManagerEndpoint& e, Reader& reader) {
  const std::vector<Member>* fields = at ? &at->Members : nullptr;
  const Value& url = d.Item(u"endpoint");
  if (!url.IsEmpty()) {
    const Member* where = reader.Find(u"endpoint", fields);
    std::string error;
    if (!url.IsText()) return reader.Fail(where, "\"downloadManager.endpoint\" must be a text");
    if (!ParseEndpointUrl(ToUtf8(url.AsText()), e, error))
      return reader.Fail(where, "\"downloadManager.endpoint\": " + error);
  }
  for (const Dictionary::Entry& entry : d.Entries()) {
    std::u16string_view key = entry.Key.AsText();
    const Value& v = entry.Item;
    const Member* where = reader.Find(key, fields);
    if (key == u"endpoint") continue;
    const std::string name = IsKnownKey(key) ? "\"downloadManager." + ToUtf8(key) + "\"" : "";
    if (key == u"port") {
      bool ok = false;
      if (v.IsNumber()) {
        double n = ToNumber(v);
        ok = n >= 1 && n <= 65535 && n == static_cast<int>(n);
        if (ok) e.Port = static_cast<uint16_t>(n);
      } else if (v.IsText()) {
        ok = ParsePort(ToUtf8(v.AsText()), e.Port);
      }
      if (!ok) return reader.Fail(where, name + " must be a port number from 1 to 65535");
      continue;
    }
    std::string* field = nullptr;
    if (key == u"host") field = &e.Host;
    if (key == u"path") field = &e.Path;
    if (key == u"secret") field = &e.Secret;
    if (key == u"scheme") field = &e.Scheme;
    if (!field) {
      reader.Warn(where, "unknown setting " + ShownKey(key) + " in \"downloadManager\" is ignored");
      continue;
    }
    if (!v.IsText()) return reader.Fail(where, name + " must be a text");
    *field = ToUtf8(v.AsText());
  }
  if (e.Scheme != "http" && e.Scheme != "https")
    return reader.Fail(reader.Find(u"scheme", fields),
                       "\"downloadManager.scheme\" must be \"http\" or \"https\"");
  VESSA_GCC_FALSE_RESTRICT_BEGIN
  if (!e.Path.starts_with('/')) e.Path.insert(0, "/");
  VESSA_GCC_FALSE_RESTRICT_END
  return true;
}

// Whether ASCII is one byte per character in the code page, both ways: the request and
// the reply are read as ASCII on the wire.
bool AsciiIsOneBytePerCharacter(const std::string& codePage) {
  std::u16string ascii;
  std::string bytes;
  for (char c = 0x20; c < 0x7F; ++c) {
    ascii.push_back(static_cast<char16_t>(c));
    bytes.push_back(c);
  }
  return ToCodePage(ascii, codePage) == bytes && FromCodePage(bytes, codePage) == ascii;
}

}  // namespace

std::span<const SettingsTextKey> SettingsTextKeys() {
  return kTextKeys;
}

Settings::Settings() : CodePage(DefaultCodePage()) {}

bool IsPlaceholderApiHost(std::u16string_view apiHost) {
  return apiHost == Settings().ApiHost;
}

std::string DownloadManagerEndpoint::Url() const {
  std::string host = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
  return Scheme + "://" + host + ":" + std::to_string(Port) + Path;
}

bool ParseEndpointUrl(std::string_view url, DownloadManagerEndpoint& e, std::string& error) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos)
    return error = "not a URL of the form http://token:SECRET@host:port/jsonrpc", false;
  // A secret may hold "/", "?", "#" or "@" as they stand: the user part runs to the last
  // "@", and those characters are encoded before the URL is parsed.
  std::string text(url);
  if (const auto at = text.rfind('@'); at != std::string::npos && at > scheme) {
    std::string user;
    for (std::size_t k = scheme + 3; k < at; ++k) {
      const char c = text[k];
      if (c == '/' || c == '?' || c == '#' || c == '@') {
        user += '%';
        AppendHex<2>(user, static_cast<unsigned char>(c), HexCase::Upper);
      } else {
        user += c;
      }
    }
    text = text.substr(0, scheme + 3) + user + text.substr(at);
  }
  UrlParts parts;
  switch (SplitUrl(text, parts)) {
    case UrlError::None: break;
    case UrlError::OutOfMemory: return error = "out of memory", false;
    case UrlError::BadPort: return error = "the port must be a number from 1 to 65535", false;
    case UrlError::NotUrl:
      return error = "not a URL of the form http://token:SECRET@host:port/jsonrpc", false;
  }
  DownloadManagerEndpoint out;
  out.Scheme = parts.Scheme.value_or("");
  if (out.Scheme != "http" && out.Scheme != "https") return error = "the scheme must be http or https", false;
  const std::string user = parts.User.value_or("");
  out.Secret = parts.Password.value_or("");
  if ((parts.User || parts.Password) && (user != "token" || !parts.Password))
    return error = "the user part must be \"token:\" followed by the secret", false;
  if (!parts.Host || parts.Host->empty()) return error = "no host", false;
  out.Host = *parts.Host;
  if (out.Host.starts_with('[') && out.Host.ends_with(']'))
    out.Host = out.Host.substr(1, out.Host.size() - 2);
  if (!parts.Port || !ParsePort(*parts.Port, out.Port))
    return error = "the port must be a number from 1 to 65535", false;
  std::string path = parts.Path.value_or("");
  if (parts.Query && !parts.Query->empty()) path += "?" + *parts.Query;
  out.Path = path.empty() || path == "/" ? "/jsonrpc" : path;
  e = std::move(out);
  return true;
}

std::string DefaultSettingsPath() {
  return UserConfigPath("vessa/settings.json");
}

std::string DefaultDownloadFolder() {
  const char* homeVar = std::getenv("HOME");
  const std::string home = homeVar && *homeVar ? homeVar : ".";
  BoundedRead read = ReadBoundedFile(UserConfigPath("user-dirs.dirs"), 64 * 1024, "file");
  std::string_view text = read.Bytes ? std::string_view(*read.Bytes) : std::string_view();
  // Lines of the form XDG_DOWNLOAD_DIR="$HOME/Downloads" or ="/absolute/path".
  while (!text.empty()) {
    std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(text.size(), line.size() + 1));
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=\"";
    if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
    std::string_view value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.find_first_of("\\\"") != std::string_view::npos) continue;
    if (value.starts_with("$HOME/")) return home + std::string(value.substr(5));
    if (value.starts_with('/')) return std::string(value);
  }
  return home + "/Downloads";
}

bool ReadSettingsText(const std::string& path, bool mustExist, std::u16string& text, SettingsResult& r) {
  r.Path = path;
  text.clear();
  BoundedRead read = ReadBoundedFile(path, kMaxSettingsBytes, "settings file");
  if (!read.Bytes) {
    if (read.Missing && !mustExist) return false;
    r = Failed(std::move(r), read.Error);
    return false;
  }
  std::string_view bytes = *read.Bytes;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  text = ToUtf16(bytes);
  return true;
}

SettingsResult LoadSettings(const std::string& path, bool mustExist) {
  SettingsResult r;
  std::u16string text;
  if (!ReadSettingsText(path, mustExist, text, r)) return r;
  return ParseSettings(text, path);
}

SettingsLayout ScanSettingsText(std::u16string_view text) {
  SettingsLayout layout;
  SettingsScan scan(text, layout);
  layout.Ok = scan.Run();
  if (!layout.Ok) layout.Place = PlaceOf(text, layout.At).ToString();
  return layout;
}

Value ParseSettingsJson(std::u16string_view text, const SettingsLayout& layout) {
  // Trailing commas become blanks, so that every place stays where it is.
  std::u16string lenient(text);
  for (std::size_t comma : layout.TrailingCommas) lenient[comma] = u' ';
  return ParseJson(lenient);
}

Value ParseSettingsJson(std::u16string_view text) {
  return ParseSettingsJson(text, ScanSettingsText(text));
}

SettingsProblem CheckApiHost(std::u16string_view apiHost) {
  mGetJson::HostPort api = mGetJson::SplitHostPort(ToUtf8(apiHost));
  if (api.Host.empty() || api.Port == 0) return SettingsProblem::HostPort;
  // A name or address, nothing of a URL around it ("host/x", "user@host", "http://host"
  // would reach the request as part of its host): letters, digits, "-", "." and "_" (any
  // character past ASCII for a name in its own script), or hex digits, ":" and "." in [].
  const bool literal = apiHost.starts_with(u'[');
  for (unsigned char c : api.Host) {
    const bool ok = literal ? std::isxdigit(c) || c == ':' || c == '.'
                            : std::isalnum(c) || c == '-' || c == '.' || c == '_' || c >= 0x80;
    if (!ok) return SettingsProblem::HostPort;
  }
  return SettingsProblem::None;
}

SettingsProblem CheckChecksum(std::u16string_view checksum) {
  // The request carries the checksum as it is: a space ends the request line and "#" the
  // URL, so neither may stand in it, nor a control character.
  for (char16_t c : checksum)
    if (c <= u' ' || c == u'#' || c == 0x7F) return SettingsProblem::ChecksumCharacters;
  return SettingsProblem::None;
}

SettingsProblem CheckCodePage(const std::string& codePage) {
  if (codePage.empty()) return SettingsProblem::None;
  if (!IsKnownCodePage(codePage)) return SettingsProblem::UnknownCodePage;
  if (!AsciiIsOneBytePerCharacter(codePage)) return SettingsProblem::CodePageNotAscii;
  return SettingsProblem::None;
}

SettingsProblem CheckPort(std::string_view port) {
  uint16_t value = 0;
  return ParsePort(port, value) ? SettingsProblem::None : SettingsProblem::Port;
}

SettingsResult ParseSettings(std::u16string_view text, const std::string& path) {
  SettingsResult r;
  r.Path = path;
  const SettingsLayout scan = ScanSettingsText(text);
  Value parsed = ParseSettingsJson(text, scan);
  const Dictionary* d = parsed.AsDictionary();
  if (!LastParseError().empty() || !d) {
    r.Ok = false;
    if (!scan.Ok) {
      r.Reason = scan.Why;
      r.Error = path + ":" + scan.Place + ": " + scan.Why;
    } else if (!d) {
      r.Reason = "the settings must be a JSON object";
      r.Error = path + ": " + r.Reason;
    } else {  // the parser found what the scan did not: its message, without the text it quotes
      r.Reason = ToUtf8(LastParseError().substr(0, LastParseError().find_first_of(u":\r")));
      r.Error = path + ": " + r.Reason;
    }
    return r;
  }
  Reader reader(r, text, scan.Ok ? &scan.Members : nullptr);

  Settings& s = r.Values;
  for (const Dictionary::Entry& entry : d->Entries()) {
    std::u16string_view key = entry.Key.AsText();
    const Value& v = entry.Item;
    const Member* at = reader.Find(key, reader.Top());
    if (key == u"codePage") {
      if (!v.IsText()) return reader.Fail(at, "\"codePage\" must be a text"), r;
      std::string cp = ToUtf8(v.AsText());
      switch (CheckCodePage(cp)) {
        case SettingsProblem::UnknownCodePage: return reader.Fail(at, "\"codePage\": unknown code page"), r;
        case SettingsProblem::CodePageNotAscii:
          return reader.Fail(at, "\"codePage\": a code page in which ASCII is not one byte per character"), r;
        default: break;
      }
      if (!cp.empty()) s.CodePage = cp;  // empty: the locale's
      continue;
    }
    if (key == u"downloadManager") {
      if (v.IsText() && v.AsText() == u"managed") continue;
      if (v.IsText()) {
        std::string error;
        if (!ParseEndpointUrl(ToUtf8(v.AsText()), s.DownloadManager, error))
          return reader.Fail(at, "\"downloadManager\": " + error), r;
      } else if (const Dictionary* fields = v.AsDictionary()) {
        if (!ReadEndpointObject(*fields, at, s.DownloadManager, reader)) return r;
      } else if (!v.IsNull()) {
        return reader.Fail(at, "\"downloadManager\" must be a URL text or an object"), r;
      }
      continue;
    }
    if (key == u"maxReplyBytes") {
      double n = v.IsNumber() ? ToNumber(v) : 0;
      if (!(n >= 1 && n <= double(1u << 30) && n == static_cast<double>(static_cast<std::uint64_t>(n))))
        return reader.Fail(at, "\"maxReplyBytes\" must be a whole number of bytes from 1 to 1073741824"), r;
      s.MaxReplyBytes = static_cast<std::uint64_t>(n);
      continue;
    }
    if (key == u"queryDeadlineSeconds") {
      double n = v.IsNumber() ? ToNumber(v) : 0;
      if (!(n >= 0.001 && n <= 86400))
        return reader.Fail(at, "\"queryDeadlineSeconds\" must be a number of seconds from 0.001 to 86400"), r;
      s.QueryDeadlineSeconds = n;
      continue;
    }
    if (key == u"batchClipboardWatch") {
      if (!v.IsBool()) return Failed(r, "\"batchClipboardWatch\" must be true or false");
      s.BatchClipboardWatch = v.AsBool();
      continue;
    }
    const TextKey* known = nullptr;
    for (const TextKey& k : kTextKeys)
      if (key == k.Key) known = &k;
    if (!known) {
      reader.Warn(at, "unknown setting " + ShownKey(key) + " is ignored");
      continue;
    }
    if (!v.IsText()) return reader.Fail(at, Quoted(key) + " must be a text"), r;
    s.*(known->Member) = v.AsText();
    if (known->Member == &Settings::Checksum && CheckChecksum(s.Checksum) != SettingsProblem::None)
      return reader.Fail(at, "\"checksum\" must not hold a space, '#' or a control character"), r;
  }
  if (CheckApiHost(s.ApiHost) != SettingsProblem::None)
    return reader.Fail(reader.Find(u"apiHost", reader.Top()),
                       "\"apiHost\" must be host or host:port (port 1 to 65535)"),
           r;
  return r;
}

std::vector<std::string> DescribeSettings(const Settings& s) {
  std::vector<std::string> lines;
  for (const TextKey& k : kTextKeys) {
    const std::u16string& v = s.*(k.Member);
    lines.push_back(ToUtf8(k.Key) + " = " + (k.Secret ? (v.empty() ? "(not set)" : "(set)") : ToUtf8(v)));
  }
  lines.push_back("codePage = " + s.CodePage);
  lines.push_back("maxReplyBytes = " + std::to_string(s.MaxReplyBytes));
  lines.push_back("queryDeadlineSeconds = " + std::to_string(s.QueryDeadlineSeconds));
  const DownloadManagerEndpoint& e = s.DownloadManager;
  lines.push_back("downloadManager = " + (e.Configured() ? e.Url() : std::string("(not set)")) +
                  (e.Configured() ? (e.Secret.empty() ? ", secret (not set)" : ", secret (set)") : ""));
  lines.push_back(std::string("batchClipboardWatch = ") + (s.BatchClipboardWatch ? "true" : "false"));
  return lines;
}

}  // namespace vessa
