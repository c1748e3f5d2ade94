// Reading the settings file; defaults are neutral example.com placeholders.
#include "app/Settings.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "json/JSON.h"
#include "net/mGetJson.h"
#include "platform/CodePage.h"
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

SettingsResult Failed(SettingsResult r, const std::string& message) {
  r.Ok = false;
  r.Error = r.Path + ": " + message;
  return r;
}

bool Fail(SettingsResult& r, const std::string& message) {
  r = Failed(std::move(r), message);
  return false;
}

bool ParsePort(std::string_view text, uint16_t& port) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// The download manager given as an object of fields (an "endpoint" URL first, the
// other fields over it).
bool ReadEndpointObject(const Dictionary& d, DownloadManagerEndpoint& e, SettingsResult& r) {
  const Value& url = d.Item(u"endpoint");
  if (!url.IsEmpty()) {
    std::string error;
    if (!url.IsText()) return Fail(r, "\"downloadManager.endpoint\" must be a text");
    if (!ParseEndpointUrl(ToUtf8(url.AsText()), e, error))
      return Fail(r, "\"downloadManager.endpoint\": " + error);
  }
  for (const Dictionary::Entry& entry : d.Entries()) {
    std::u16string_view key = entry.Key.AsText();
    const Value& v = entry.Item;
    std::string name = "\"downloadManager." + ToUtf8(key) + "\"";
    if (key == u"endpoint") continue;
    if (key == u"port") {
      bool ok = false;
      if (v.IsNumber()) {
        double n = ToNumber(v);
        ok = n >= 1 && n <= 65535 && n == static_cast<int>(n);
        if (ok) e.Port = static_cast<uint16_t>(n);
      } else if (v.IsText()) {
        ok = ParsePort(ToUtf8(v.AsText()), e.Port);
      }
      if (!ok) return Fail(r, name + " must be a port number from 1 to 65535");
      continue;
    }
    std::string* field = nullptr;
    if (key == u"host") field = &e.Host;
    if (key == u"path") field = &e.Path;
    if (key == u"secret") field = &e.Secret;
    if (key == u"scheme") field = &e.Scheme;
    if (!field) {
      r.Warnings.push_back(r.Path + ": unknown setting " + name + " is ignored");
      continue;
    }
    if (!v.IsText()) return Fail(r, name + " must be a text");
    *field = ToUtf8(v.AsText());
  }
  if (e.Scheme != "http" && e.Scheme != "https")
    return Fail(r, "\"downloadManager.scheme\" must be \"http\" or \"https\"");
  if (!e.Path.starts_with('/')) e.Path.insert(0, "/");
  return true;
}

// The parser's first message as ":line:column: message" (or ": message"), to follow the path. Its echo of the
// text after the position is dropped: it could show a secret.
std::string PositionedMessage(std::u16string_view error, std::u16string_view text) {
  std::u16string_view first = error.substr(0, error.find(u'\r'));
  constexpr std::u16string_view kAt = u" at position ";
  auto at = first.find(kAt);
  if (at == std::u16string_view::npos) return ": " + ToUtf8(first);
  std::u16string_view number = first.substr(at + kAt.size());
  size_t position = 0, i = 0;
  for (; i < number.size() && number[i] >= u'0' && number[i] <= u'9'; ++i)
    position = position * 10 + (number[i] - u'0');
  size_t line = 1, column = 1;
  for (size_t k = 0; k + 1 < position && k < text.size(); ++k) {
    if (text[k] == u'\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
         ToUtf8(first.substr(0, at + kAt.size() + i));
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
  DownloadManagerEndpoint out;
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos)
    return error = "not a URL of the form http://token:SECRET@host:port/jsonrpc", false;
  out.Scheme = std::string(url.substr(0, scheme));
  if (out.Scheme != "http" && out.Scheme != "https") return error = "the scheme must be http or https", false;
  out.Port = out.Scheme == "https" ? 443 : 80;
  std::string_view rest = url.substr(scheme + 3);
  std::string_view authority = rest.substr(0, rest.find('/'));
  out.Path = authority.size() < rest.size() ? std::string(rest.substr(authority.size())) : "/jsonrpc";
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view user = authority.substr(0, at);
    authority = authority.substr(at + 1);
    auto colon = user.find(':');
    if (user.substr(0, colon) != "token" || colon == std::string_view::npos)
      return error = "the user part must be \"token:\" followed by the secret", false;
    out.Secret = std::string(user.substr(colon + 1));
  }
  std::string_view host = authority, port;
  if (host.starts_with('[')) {
    auto close = host.find(']');
    if (close == std::string_view::npos) return error = "unclosed \"[\" in the host", false;
    port = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!port.empty() && !port.starts_with(':')) return error = "text after the host", false;
    if (!port.empty()) port.remove_prefix(1);
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty()) return error = "no host", false;
  if (!port.empty() && !ParsePort(port, out.Port))
    return error = "the port must be a number from 1 to 65535", false;
  out.Host = std::string(host);
  e = std::move(out);
  return true;
}

std::string DefaultSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/vessa/settings.json";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/vessa/settings.json";
}

SettingsResult LoadSettings(const std::string& path, bool mustExist) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SettingsResult r;
    r.Path = path;
    if (!mustExist) return r;
    return Failed(r, "cannot read the file");
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return ParseSettings(ToUtf16(text), path);
}

SettingsResult ParseSettings(std::u16string_view text, const std::string& path) {
  SettingsResult r;
  r.Path = path;
  Value parsed = ParseJson(text);
  if (!LastParseError().empty() && !parsed.IsNothing()) {
    r.Ok = false;
    r.Error = path + PositionedMessage(LastParseError(), text);
    return r;
  }
  const Dictionary* d = parsed.AsDictionary();
  if (!d) return Failed(r, "the settings must be a JSON object");

  Settings& s = r.Values;
  for (const Dictionary::Entry& entry : d->Entries()) {
    std::u16string_view key = entry.Key.AsText();
    const Value& v = entry.Item;
    if (key == u"codePage") {
      if (!v.IsText()) return Failed(r, "\"codePage\" must be a text");
      std::string cp = ToUtf8(v.AsText());
      if (cp.empty()) continue;  // the locale's
      if (!IsKnownCodePage(cp)) return Failed(r, "\"codePage\": unknown code page \"" + cp + "\"");
      s.CodePage = cp;
      continue;
    }
    if (key == u"downloadManager") {
      if (v.IsText()) {
        std::string error;
        if (!ParseEndpointUrl(ToUtf8(v.AsText()), s.DownloadManager, error))
          return Failed(r, "\"downloadManager\": " + error);
      } else if (const Dictionary* fields = v.AsDictionary()) {
        if (!ReadEndpointObject(*fields, s.DownloadManager, r)) return r;
      } else if (!v.IsNull()) {
        return Failed(r, "\"downloadManager\" must be a URL text or an object");
      }
      continue;
    }
    if (key == u"maxReplyBytes") {
      double n = v.IsNumber() ? ToNumber(v) : 0;
      if (!(n >= 1 && n <= double(1u << 30) && n == static_cast<double>(static_cast<std::uint64_t>(n))))
        return Failed(r, "\"maxReplyBytes\" must be a whole number of bytes from 1 to 1073741824");
      s.MaxReplyBytes = static_cast<std::uint64_t>(n);
      continue;
    }
    if (key == u"queryDeadlineSeconds") {
      double n = v.IsNumber() ? ToNumber(v) : 0;
      if (!(n >= 0.001 && n <= 86400))
        return Failed(r, "\"queryDeadlineSeconds\" must be a number of seconds from 0.001 to 86400");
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
      r.Warnings.push_back(path + ": unknown setting " + Quoted(key) + " is ignored");
      continue;
    }
    if (!v.IsText()) return Failed(r, Quoted(key) + " must be a text");
    s.*(known->Member) = v.AsText();
  }
  mGetJson::HostPort api = mGetJson::SplitHostPort(ToUtf8(s.ApiHost));
  if (api.Host.empty() || api.Port == 0)
    return Failed(r, "\"apiHost\" must be host or host:port (port 1 to 65535)");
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
