// The demo service's replies and files, served by a LoopbackServer.
#include "demo/DemoService.h"

#include <iterator>

#include "demo/DemoHttp.h"
#include "platform/internet/CodePage.h"
#include "text/Hex.h"
#include "text/Utf.h"

namespace vessa::demo {

namespace {

// Answers a GET in two steps: AnswerPage deals with file paths and unknown pages, and what it
// leaves is a pick-code query that DemoReply answers with JSON. Both look in this table, so a URL
// written for one of its pick codes leads back to the same entry when fetched. Replies are built
// in UTF-16 and converted to the code page as the last step. The code page is set in the
// constructor, before Start can bring in requests that read it.
constexpr DemoFile kDemoFiles[] = {
    {"vessademo1", u"演示文件一.txt", "Vessa demo file one.\nServed by the stand-in service.\n",
     "1F0A797B72AB78079C3DC95771E0C30C4DBD610E"},
    {"vessademo2", u"演示文件二.txt", "Vessa demo file two.\nServed by the stand-in service.\n",
     "6866491876F4FF73702D03E64BD20261E19EBD70"},
    {"vessademo3", u"演示文件三.txt", "Vessa demo file three.\nServed by the stand-in service.\n",
     "742DAC9B0632F272A5CDBC5E825D566C603A803A"},
};

// A JSON string literal; non-ASCII characters stay as they are.
std::u16string Quote(std::u16string_view s) {
  std::u16string out = u"\"";
  for (char16_t c : s) {
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (c < 0x20) {
      out += u"\\u00";
      AppendHex<2>(out, c, HexCase::Lower);
    } else {
      out += c;
    }
  }
  return out + u"\"";
}

std::u16string FailureReply() {
  return u"{\"State\":false,\"Message\":" + Quote(kUnknownCodeMessage) + u"}";
}

}  // namespace

const DemoFile* FindDemoFile(std::string_view pickCode) {
  for (const DemoFile& f : kDemoFiles)
    if (f.PickCode == pickCode) return &f;
  return nullptr;
}

std::u16string SuccessReply(std::string_view base, std::string_view urlCode, std::u16string_view fileName,
                            std::string_view sha1, const std::vector<std::string>& bases) {
  // sha1 does not pass through Quote, so it must hold no character that JSON needs escaped.
  std::u16string out = u"{\"State\":true,\"Message\":\"\",\"FileName\":" + Quote(fileName) + u",\"Sha1\":\"" +
                       ToUtf16(sha1) + u"\",\"DownloadUrl\":[";
  for (size_t i = 0; i < std::size(kReplySites); ++i) {
    if (i) out += u',';
    // With one entry in bases, telecom uses it while netcom, backup and extra fall back to base.
    std::string url = (i < bases.size() ? bases[i] : std::string(base)) + "/files/" +
                      std::string(kReplySites[i]) + "/" + std::string(urlCode) + "/" + std::string(urlCode) +
                      ".txt";
    out += u"{\"Url\":" + Quote(ToUtf16(url)) + u"}";
  }
  return out + u"]}";
}

std::string DemoReply(std::string_view base, std::string_view pickCode, const std::string& codePage,
                      const std::vector<std::string>& bases) {
  const DemoFile* file = FindDemoFile(pickCode);
  return ToCodePage(
      file ? SuccessReply(base, file->PickCode, file->FileName, file->Sha1, bases) : FailureReply(),
      codePage);
}

bool AnswerPage(const httplib::Request& request, const std::string& path, httplib::Response& response) {
  // The path is compared whole with the twelve pairings of three files and four sites, so the
  // request never names a file on disk.
  if (path.starts_with("/files/")) {
    // /files/<site>/<pick code>/<pick code>.txt
    for (const DemoFile& f : kDemoFiles)
      for (std::string_view site : kReplySites)
        if (path == "/files/" + std::string(site) + "/" + std::string(f.PickCode) + "/" +
                        std::string(f.PickCode) + ".txt") {
          response.set_content(std::string(f.Content), "text/plain; charset=utf-8");
          return true;
        }
    response.status = 404;
    response.set_content("no such file\n", "text/plain");
    return true;
  }
  // The pick code is not checked here: an unknown one still returns false and gets DemoReply's
  // failure reply instead of a 404.
  if (path != "/" || request.get_param_value("ct") != "upload_api" ||
      request.get_param_value("ac") != "get_pick_code_info") {
    response.status = 404;
    response.set_content("no such page: " + path + "\n", "text/plain");
    return true;
  }
  return false;
}

struct DemoService::Impl {
  std::string codePage;
  // Declared after codePage, so it is destroyed first: its destructor joins the serving thread
  // while the string the handler reads still exists.
  LoopbackServer server{[this](const httplib::Request& req, httplib::Response& res) {
    if (AnswerPage(req, RequestPath(req), res)) return;
    // No bases are passed, so all the download URLs point back at this server.
    res.set_content(DemoReply(server.BaseUrl(), req.get_param_value("pickcode"), codePage),
                    "application/json; charset=" + codePage);
  }};
};

DemoService::DemoService(std::string replyCodePage) : m(std::make_unique<Impl>()) {
  m->codePage = std::move(replyCodePage);
}

DemoService::~DemoService() {
  Stop();
}

bool DemoService::Start(const std::string& host, int port) {
  return m->server.Start(host, port);
}

void DemoService::Stop() {
  m->server.Stop();
}

std::string DemoService::HostPort() const {
  return m->server.Host() + ":" + std::to_string(m->server.Port());
}

std::string DemoService::BaseUrl() const {
  return m->server.BaseUrl();
}

}  // namespace vessa::demo
