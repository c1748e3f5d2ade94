// The settings file: the values the system names as settings, the code page and the
// download manager's endpoint, read from JSON by our own lenient parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/Value.h"
#include "net/mGetJson.h"

namespace vessa {

/// Where the download manager (aria2's JSON-RPC interface) listens. Not configured
/// when Host is empty; the hand-off then fails as the system expects.
struct DownloadManagerEndpoint {
  std::string Scheme = "http";  ///< "http" or "https"
  std::string Host;
  uint16_t Port = 6800;
  std::string Path = "/jsonrpc";
  std::string Secret;  ///< the RPC secret token; never printed

  bool Configured() const { return !Host.empty(); }
  /// The endpoint's URL without the secret, e.g. "http://127.0.0.1:6800/jsonrpc".
  std::string Url() const;
};

/// Reads an endpoint URL, "http://token:SECRET@host:port/path" (the user part, when
/// present, must be "token"; the secret percent-decoded, and it may hold "/" as it
/// stands; port 80/443 when absent, path "/jsonrpc" when absent). False with a message
/// (that never repeats the URL, which may hold the secret).
bool ParseEndpointUrl(std::string_view url, DownloadManagerEndpoint& endpoint, std::string& error);

struct Settings {
  std::u16string ApiHost = u"api.example.com";  ///< "apiHost": host[:port], port 80 when absent
  std::u16string Checksum = u"0000000";         ///< "checksum": the request's checksum parameter
  std::u16string Credential;                    ///< "credential": user name and password on 401 / 407; secret
  std::u16string SharePrefix1 = u"http://share1.example.com/file/";  ///< "sharePrefix1"
  std::u16string SharePrefix2 = u"http://share2.example.com/file/";  ///< "sharePrefix2"
  std::u16string SampleLink =
      u"http://share1.example.com/file/abcde12345";                  ///< "sampleLink": start text of txtCode
  std::u16string FeedbackPage = u"http://www.example.com/feedback";  ///< "feedbackPage"
  std::u16string Caption = u"Vessa";                                 ///< "caption": the window's caption
  std::u16string AppTitle = u"Vessa";  ///< "appTitle": the application's title (message boxes)
  std::string CodePage;                ///< "codePage": stands for the ANSI code page; the locale's by default
  /// "downloadManager": a URL text or an object of fields; unset or "managed" for the
  /// managed aria2.
  DownloadManagerEndpoint DownloadManager;
  /// "maxReplyBytes": the largest reply body a query keeps (1 to 1 GiB); longer fails it.
  std::uint64_t MaxReplyBytes = mGetJson::kMaxReplyBytes;
  /// "queryDeadlineSeconds": the whole query's deadline (0.001 to 86400 seconds).
  double QueryDeadlineSeconds = mGetJson::kDeadlineMs / 1000.0;
  bool BatchClipboardWatch = false;  ///< "batchClipboardWatch": the batch window takes copied share links
  /// "downloadFolder": where a managed aria2 saves; empty for the user's download folder.
  std::u16string DownloadFolder;

  Settings();
};

struct SettingsResult {
  bool Ok = true;
  Settings Values;
  std::string Path;                   ///< the file read (or that would have been)
  std::string Error;                  ///< when not Ok: what and where, never a secret
  std::string Reason;                 ///< when not Ok: what, without the path and the place
  std::vector<std::string> Warnings;  ///< unknown keys and the like; the values stay usable
};

/// Whether the API host is still the default placeholder: the settings are not filled
/// in, and a query could reach no service.
bool IsPlaceholderApiHost(std::u16string_view apiHost);

/// The settings held as plain texts: key, member, and whether the value is a secret.
struct SettingsTextKey {
  const char16_t* Key;
  std::u16string Settings::*Member;
  bool Secret;
};
std::span<const SettingsTextKey> SettingsTextKeys();

/// The largest settings file read.
inline constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

/// $XDG_CONFIG_HOME/vessa/settings.json when that is an absolute path, else
/// ~/.config/vessa/settings.json.
std::string DefaultSettingsPath();

/// The user's download folder: XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (the
/// file xdg-user-dir reads), else ~/Downloads.
std::string DefaultDownloadFolder();

/// Reads the file: a regular file of at most kMaxSettingsBytes, else a clear error. A
/// missing file gives the defaults unless mustExist (a file named on the command line)
/// is set; a file that exists but cannot be read is an error either way.
SettingsResult LoadSettings(const std::string& path, bool mustExist);

/// The reading step of LoadSettings: true with the file's text (a leading BOM removed);
/// false when the file is missing and !mustExist (r untouched but for Path), or with
/// r.Ok false and r.Error saying why.
bool ReadSettingsText(const std::string& path, bool mustExist, std::u16string& text, SettingsResult& r);

/// Reads settings from JSON text; path only names it in messages. A comma right before
/// "}" or "]" is passed over.
SettingsResult ParseSettings(std::u16string_view text, const std::string& path);

/// Where a member of an object stands in the settings text (indexes into it).
struct SettingsMember {
  std::u16string Key;  ///< as the parser reads it: blanks dropped, escapes kept as "?"
  std::size_t KeyAt = 0;
  std::size_t ValueAt = 0, ValueEnd = 0;       ///< the value's text is [ValueAt, ValueEnd)
  std::size_t CommaAt = std::u16string::npos;  ///< the comma after the value, npos when none
  std::size_t CloseAt = 0;                     ///< when the value is an object: its "}"
  std::vector<SettingsMember> Members;         ///< when the value is an object
  bool IsObject = false;
};

/// The settings text's layout, as one scan finds it for the reader and the writer.
struct SettingsLayout {
  bool Ok = false;
  std::size_t At = 0;                   ///< when not Ok: where the first problem is
  std::string Why;                      ///< when not Ok: what it is, never quoting the text
  std::string Place;                    ///< when not Ok: "LINE:COLUMN" of At
  std::size_t OpenAt = 0, CloseAt = 0;  ///< the top-level object's braces
  std::vector<SettingsMember> Members;
  std::vector<std::size_t> TrailingCommas;  ///< commas right before "}" or "]"
  bool Comments = false;                    ///< a comment stands between the tokens
};

/// Scans the text as the parser reads it (blanks and comments by the parser's own rules);
/// it also explains the commonest hand-editing mistakes with their place.
SettingsLayout ScanSettingsText(std::u16string_view text);

/// ParseJson over the settings text with the layout's trailing commas passed over.
Value ParseSettingsJson(std::u16string_view text, const SettingsLayout& layout);
Value ParseSettingsJson(std::u16string_view text);

/// What is wrong with one value, for a form to say in its own language.
enum class SettingsProblem {
  None,
  HostPort,            ///< not host or host:port with a port from 1 to 65535
  ChecksumCharacters,  ///< holds a space, '#' or a control character
  UnknownCodePage,
  CodePageNotAscii,  ///< a code page in which ASCII is not one byte per character
  Port,              ///< not a port number from 1 to 65535
  Scheme,            ///< neither http nor https
};

/// The reader's checks of single values (an empty code page is the locale's).
SettingsProblem CheckApiHost(std::u16string_view apiHost);
SettingsProblem CheckChecksum(std::u16string_view checksum);
SettingsProblem CheckCodePage(const std::string& codePage);
SettingsProblem CheckPort(std::string_view port);

/// One line per setting for diagnostics ("apiHost = api.example.com"); secrets only
/// as "(set)" or "(not set)".
std::vector<std::string> DescribeSettings(const Settings& settings);

}  // namespace vessa
