// The demo service: a loopback HTTP server that speaks the service's upload API for three
// demo pick codes (a failure reply for the rest) and serves the files their URLs name.
// `vessa --demo` and `vessa-cli resolve --demo` point themselves at it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::demo {

/// The demo pick codes the service knows; every other pick code gets a failure reply.
inline constexpr std::string_view kDemoPickCodes[] = {"vessademo1", "vessademo2", "vessademo3"};

/// The download sites of the URLs a reply gives, in order: the three mirrors and one
/// extra entry clients ignore.
inline constexpr std::string_view kReplySites[] = {"telecom", "netcom", "backup", "extra"};
/// The three mirror sites.
inline constexpr std::string_view kMirrorSites[] = {kReplySites[0], kReplySites[1], kReplySites[2]};

/// The "Message" of the failure reply for an unknown pick code.
inline constexpr std::u16string_view kUnknownCodeMessage = u"提取码不存在或已过期";

/// The demo file of a demo pick code: its name in the reply, its bytes and their SHA1.
struct DemoFile {
  std::string_view PickCode;
  std::u16string_view FileName;
  std::string_view Content;
  std::string_view Sha1;
};
const DemoFile* FindDemoFile(std::string_view pickCode);

/// A success reply (in UTF-16) under fileName and sha1 whose download URLs name the file
/// of urlCode under base ("http://host:port"), or under bases[i] for the i-th site where
/// given (other servers that stand for the mirrors).
std::u16string SuccessReply(std::string_view base, std::string_view urlCode, std::u16string_view fileName,
                            std::string_view sha1, const std::vector<std::string>& bases = {});

/// The reply to a query for pickCode, in codePage: the success reply of a demo code, the
/// failure reply for any other.
std::string DemoReply(std::string_view base, std::string_view pickCode, const std::string& codePage,
                      const std::vector<std::string>& bases = {});

class DemoService {
 public:
  /// replyCodePage: the code page the replies are written in.
  explicit DemoService(std::string replyCodePage = "UTF-8");
  ~DemoService();
  DemoService(const DemoService&) = delete;
  DemoService& operator=(const DemoService&) = delete;

  /// Binds the address (port 0: a free port) and serves on background threads.
  bool Start(const std::string& host = "127.0.0.1", int port = 0);
  /// Stops serving. Called by the destructor.
  void Stop();

  /// "host:port", the form of the API host setting.
  std::string HostPort() const;
  /// The URL of the service's root, "http://host:port".
  std::string BaseUrl() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace vessa::demo
