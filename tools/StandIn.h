// The stand-in service: a loopback HTTP server that speaks the service's upload API
// (demo pick codes, a failure reply for the rest, the files the demo URLs name) and,
// on request, the faults tests need.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vessa::standin {

/// The demo pick codes the service knows; every other pick code gets a failure reply.
inline constexpr std::string_view kDemoPickCodes[] = {"vessademo1", "vessademo2"};

/// The "Message" of the failure reply for an unknown pick code.
inline constexpr std::u16string_view kUnknownCodeMessage = u"提取码不存在或已过期";

/// The page that lists the pick code of every API query served so far, one a line (for
/// scripts that drive a program against the service); it is no query itself.
inline constexpr std::string_view kQueriesPath = "/queries";

/// How the service answers an API request.
enum class Fault {
  None,                   ///< the API as it is
  Unauthorized401,        ///< 401 until a request carries the credential (as user and password)
  Unauthorized401Always,  ///< 401 to every request, credential or not
  ProxyAuth407,           ///< acting as a proxy: 407 until a request carries the credential
  ProxyAuth407Always,     ///< 407 to every request
  ExactSize,              ///< a success reply padded to exactly BodySize bytes
  CodePageReply,          ///< a success reply whose file name is non-ASCII, in CodePage
  CutOff,                 ///< a success reply cut off inside the object
  Html,                   ///< an HTML page with status 200
  NotFound404,            ///< status 404 with a body
  ServerError500,         ///< status 500 with a body
  Slow,                   ///< a success reply sent in pieces, SlowDelayMs apart
  Silent,                 ///< accepts the request and never answers (until stopped)
  CloseMidBody,           ///< announces the full length, sends half of it and closes
  Drip,                   ///< a success reply 2 bytes at a time, SlowDelayMs apart
  Endless,                ///< a body of no stated length that goes on until the client leaves
};

/// The fault named as on the command line ("none", "401", "401-always", "407",
/// "407-always", "size", "code-page", "cut-off", "html", "404", "500", "slow", "silent",
/// "close-mid-body", "drip", "endless"); false when the name is unknown.
bool ParseFault(std::string_view name, Fault& fault);

struct Options {
  Fault Mode = Fault::None;
  std::string Credential = "vessa-demo";  ///< expected as both user name and password
  std::size_t BodySize = 2048;            ///< for ExactSize
  std::string CodePage = "GBK";           ///< for CodePageReply
  std::string ReplyCodePage = "UTF-8";    ///< the code page of every other reply
  int SlowDelayMs = 50;                   ///< for Slow and Drip
};

/// One request as it arrived.
struct RecordedRequest {
  std::string Method, Target, Version;
  std::vector<std::pair<std::string, std::string>> Headers;  ///< by name, any case (as the server keeps them)
  int RemotePort = 0;  ///< the client's port: equal ports mean a reused connection

  /// The value of the first header of that name (any case), or empty.
  std::string Header(std::string_view name) const;
};

/// The reply body ExactSize gives: a success reply for the pick code, padded to size bytes
/// (or just size bytes of padding when that is too short to hold a reply).
std::string BodyOfSize(std::size_t size, std::string_view pickCode);

/// The non-ASCII file name CodePageReply sends.
inline constexpr std::u16string_view kCodePageFileName = u"示例文件（中文版）.txt";

/// The demo file of a demo pick code: its name in the reply, its bytes and their SHA1.
struct DemoFile {
  std::string_view PickCode;
  std::u16string_view FileName;
  std::string_view Content;
  std::string_view Sha1;
};
const DemoFile* FindDemoFile(std::string_view pickCode);

class Service {
 public:
  explicit Service(Options options = {});
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  /// Binds the address (port 0: a free port) and serves on background threads.
  bool Start(const std::string& host = "127.0.0.1", int port = 0);
  /// Stops serving; wakes a silent answer. Called by the destructor.
  void Stop();

  int Port() const;
  /// "host:port", the form of the API host setting.
  std::string HostPort() const;
  /// The URL of the service's root, "http://host:port".
  std::string BaseUrl() const;

  void SetOptions(Options options);
  Options GetOptions() const;

  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace vessa::standin
