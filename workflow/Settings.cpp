// Reading the settings file; defaults are neutral example.com placeholders.
#include "workflow/Settings.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "json/JSON.h"
#include "net/mGetJson.h"
#include "platform/Compiler.h"
#include "platform/internet/CodePage.h"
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
    {u"appTitle", &Settings::AppTitle, false},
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

// Where each member of a settings object stands, found by a scan of the text that also
// explains the commonest hand-editing mistakes with their place. The parser stays the
// judge of what the settings hold; this scan only says where. Messages never quote the
// text, only the names of known settings.
struct Member {
  std::u16string Key;
  std::size_t KeyAt = 0, ValueAt = 0;
  std::vector<Member> Members;  ///< when the value is an object
};

class SettingsScan {
 public:
  explicit SettingsScan(std::u16string_view text) : t(text) {}

  /// Scans the top-level object; false with Why and At set on the first problem.
  bool Run() {
    Blanks();
    if (i >= t.size() || t[i] != u'{') return Fail(i, "the settings must be a JSON object");
    return Object(&Top);
  }

  std::vector<Member> Top;
  std::size_t At = 0;
  std::string Why;

 private:
  bool Fail(std::size_t at, std::string why) {
    At = at;
    Why = std::move(why);
    return false;
  }

  // Blanks and comments as the parser passes them.
  void Blanks() { i = SkipJsonBlanks(t, i); }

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

  bool Value(std::vector<Member>* members) {
    Blanks();
    if (i >= t.size()) return Fail(i, "a value is missing at the end");
    switch (t[i]) {
      case u'{': return Object(members);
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

  // After a member or element: the closing bracket, or "," (not right before the closing
  // bracket); like the parser, the next member or element may also follow without one.
  bool Next(char16_t close, bool& more) {
    const std::string closing = close == u'}' ? "'}'" : "']'";
    Blanks();
    if (i >= t.size()) return Fail(i, closing + " missing at the end");
    more = t[i] != close;
    if (!more) {
      ++i;
      return true;
    }
    if (t[i] != u',') return true;
    const std::size_t comma = i++;
    Blanks();
    if (i < t.size() && t[i] == close) return Fail(comma, "trailing comma before " + closing);
    return true;
  }

  bool Array() {
    ++i;
    Blanks();
    if (i < t.size() && t[i] == u']') return ++i, true;
    for (bool more = true; more;) {
      if (!Value(nullptr) || !Next(u']', more)) return false;
    }
    return true;
  }

  bool Object(std::vector<Member>* members) {
    ++i;
    std::vector<Member> own;
    if (!members) members = &own;
    Blanks();
    if (i < t.size() && t[i] == u'}') return ++i, true;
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
      if (!Value(&m.Members)) return false;
      members->push_back(std::move(m));
      if (!Next(u'}', more)) return false;
    }
    return true;
  }

  std::u16string_view t;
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

// The request carries the checksum as it is: a space ends the request line and "#" the
// URL, so neither may stand in it, nor a control character.
bool IsUsableChecksum(std::u16string_view checksum) {
  for (char16_t c : checksum)
    if (c <= u' ' || c == u'#' || c == 0x7F) return false;
  return true;
}

}  // namespace

std::span<const SettingsTextKey> SettingsTextKeys() {
  return kTextKeys;
}

Settings::Settings() : CodePage(DefaultCodePage()) {}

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
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return error = "out of memory", false;
  const CURLUcode set = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (set == CURLUE_BAD_PORT_NUMBER) return error = "the port must be a number from 1 to 65535", false;
  if (set != CURLUE_OK) return error = "not a URL of the form http://token:SECRET@host:port/jsonrpc", false;
  auto part = [&](CURLUPart which, unsigned flags, std::string& out) {
    char* value = nullptr;
    const CURLUcode rc = curl_url_get(handle.get(), which, &value, flags);
    if (rc == CURLUE_OK && value) out = value;
    curl_free(value);
    return rc;
  };
  DownloadManagerEndpoint out;
  part(CURLUPART_SCHEME, 0, out.Scheme);
  if (out.Scheme != "http" && out.Scheme != "https") return error = "the scheme must be http or https", false;
  std::string user, port;
  const bool hasUser = part(CURLUPART_USER, CURLU_URLDECODE, user) == CURLUE_OK;
  const bool hasPassword = part(CURLUPART_PASSWORD, CURLU_URLDECODE, out.Secret) == CURLUE_OK;
  if ((hasUser || hasPassword) && (user != "token" || !hasPassword))
    return error = "the user part must be \"token:\" followed by the secret", false;
  if (part(CURLUPART_HOST, 0, out.Host) != CURLUE_OK || out.Host.empty()) return error = "no host", false;
  if (out.Host.starts_with('[') && out.Host.ends_with(']'))
    out.Host = out.Host.substr(1, out.Host.size() - 2);
  if (part(CURLUPART_PORT, CURLU_DEFAULT_PORT, port) != CURLUE_OK || !ParsePort(port, out.Port))
    return error = "the port must be a number from 1 to 65535", false;
  std::string path, query;
  part(CURLUPART_PATH, 0, path);
  if (part(CURLUPART_QUERY, 0, query) == CURLUE_OK && !query.empty()) path += "?" + query;
  out.Path = path.empty() || path == "/" ? "/jsonrpc" : path;
  e = std::move(out);
  return true;
}

std::string DefaultSettingsPath() {
  // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and is ignored.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/vessa/settings.json";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/vessa/settings.json";
}

namespace {

// The bound in KiB up to 1 MiB, in whole MiB above.
std::string TooLarge(std::size_t maxBytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (maxBytes > kMiB && maxBytes % kMiB == 0)
    return "is larger than " + std::to_string(maxBytes >> 20) + " MiB";
  return "is larger than " + std::to_string(maxBytes / 1024) + " KiB";
}

BoundedRead ReadFailure(std::string error) {
  BoundedRead r;
  r.Error = std::move(error);
  return r;
}

BoundedRead ReadToEnd(int fd, std::size_t maxBytes) {
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadFailure("cannot be read: " + std::string(std::strerror(errno)));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > maxBytes) return ReadFailure(TooLarge(maxBytes));  // a file that grew while read
  }
  BoundedRead r;
  r.Bytes = std::move(bytes);
  return r;
}

}  // namespace

BoundedRead ReadBoundedFile(const std::string& path, std::size_t maxBytes, std::string_view kind) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    BoundedRead r = ReadFailure("cannot be read: " + std::string(std::strerror(error)));
    r.Missing = error == ENOENT;
    return r;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return ReadFailure("cannot be read: " + std::string(std::strerror(errno)));
  if (S_ISDIR(info.st_mode)) return ReadFailure("is a directory, not a " + std::string(kind));
  if (!S_ISREG(info.st_mode)) return ReadFailure("is not a regular file (a FIFO, a device or a socket)");
  if (info.st_size > static_cast<off_t>(maxBytes)) return ReadFailure(TooLarge(maxBytes));
  return ReadToEnd(fd, maxBytes);
}

BoundedRead ReadBoundedStream(int fd, std::size_t maxBytes) {
  return ReadToEnd(fd, maxBytes);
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

SettingsResult ParseSettings(std::u16string_view text, const std::string& path) {
  SettingsResult r;
  r.Path = path;
  Value parsed = ParseJson(text);
  SettingsScan scan(text);
  const bool scanned = scan.Run();
  const Dictionary* d = parsed.AsDictionary();
  if (!LastParseError().empty() || !d) {
    r.Ok = false;
    if (!scanned)
      r.Error = path + ":" + PlaceOf(text, scan.At).ToString() + ": " + scan.Why;
    else if (!d)
      r.Error = path + ": the settings must be a JSON object";
    else  // the parser found what the scan did not: its message, without the text it quotes
      r.Error = path + ": " + ToUtf8(LastParseError().substr(0, LastParseError().find_first_of(u":\r")));
    return r;
  }
  Reader reader(r, text, scanned ? &scan.Top : nullptr);

  Settings& s = r.Values;
  for (const Dictionary::Entry& entry : d->Entries()) {
    std::u16string_view key = entry.Key.AsText();
    const Value& v = entry.Item;
    const Member* at = reader.Find(key, reader.Top());
    if (key == u"codePage") {
      if (!v.IsText()) return reader.Fail(at, "\"codePage\" must be a text"), r;
      std::string cp = ToUtf8(v.AsText());
      if (cp.empty()) continue;  // the locale's
      if (!IsKnownCodePage(cp)) return reader.Fail(at, "\"codePage\": unknown code page"), r;
      if (!AsciiIsOneBytePerCharacter(cp))
        return reader.Fail(at, "\"codePage\": a code page in which ASCII is not one byte per character"), r;
      s.CodePage = cp;
      continue;
    }
    if (key == u"downloadManager") {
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
    if (known->Member == &Settings::Checksum && !IsUsableChecksum(s.Checksum))
      return reader.Fail(at, "\"checksum\" must not hold a space, '#' or a control character"), r;
  }
  mGetJson::HostPort api = mGetJson::SplitHostPort(ToUtf8(s.ApiHost));
  if (api.Host.empty() || api.Port == 0)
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
