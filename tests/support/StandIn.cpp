// The stand-in service on the demo service's server: the faults, the recording, and the
// files served in ranges, paced per mirror and counted.
#include "tests/support/StandIn.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "demo/DemoHttp.h"
#include "platform/internet/CodePage.h"
#include "text/Utf.h"

namespace vessa::standin {

namespace {

using Clock = std::chrono::steady_clock;

// Answers HTTP requests as the demo service does, or with the fault chosen in the options, while
// recording requests and sending files at a limited rate per site. The server hands each request
// to Serve, which tries the query list, the files and the demo pages before it treats the request
// as an API query. One mutex guards the options, the recordings, the send times and the stopping
// flag; two counters are atomic instead. Waiting handlers sleep on one condition variable, so Stop
// sets the flag and wakes them before it stops the server.
constexpr auto& kSites = demo::kReplySites;
// Turns three bytes into four characters of 6 bits each and fills a shorter rest with '='. A lone
// "a" (0x61) gives the indexes 24 and 16, so "YQ==".
std::string Base64(std::string_view in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    // Without the casts a byte from 0x80 up could be sign-extended and overwrite the bits of its
    // neighbours.
    unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                 static_cast<unsigned char>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Repeatable filler of letters and digits, which need no escaping inside a JSON text. As 7 and 62
// share no factor, each block of 62 uses every character once, and i / 62 shifts the next block by
// one: index 0 gives '0', index 62 gives '1'.
std::string Pad(size_t n) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string out(n, ' ');
  for (size_t i = 0; i < n; ++i) out[i] = kAlphabet[(i * 7 + i / 62) % 62];
  return out;
}

// An unknown pick code gets the first demo file, so callers need no error path. This relies on the
// first demo code being found.
const DemoFile& FileFor(std::string_view pickCode) {
  const DemoFile* f = FindDemoFile(pickCode);
  return f ? *f : *FindDemoFile(kDemoPickCodes[0]);
}

}  // namespace

// Names must match exactly, letter case included. For an unknown name the result is false and
// fault keeps its value.
bool ParseFault(std::string_view name, Fault& fault) {
  static constexpr std::pair<std::string_view, Fault> kNames[] = {
      {"none", Fault::None},
      {"401", Fault::Unauthorized401},
      {"401-always", Fault::Unauthorized401Always},
      {"407", Fault::ProxyAuth407},
      {"407-always", Fault::ProxyAuth407Always},
      {"size", Fault::ExactSize},
      {"code-page", Fault::CodePageReply},
      {"cut-off", Fault::CutOff},
      {"html", Fault::Html},
      {"404", Fault::NotFound404},
      {"500", Fault::ServerError500},
      {"slow", Fault::Slow},
      {"silent", Fault::Silent},
      {"close-mid-body", Fault::CloseMidBody},
      {"drip", Fault::Drip},
      {"endless", Fault::Endless},
  };
  for (const auto& [n, f] : kNames)
    if (n == name) {
      fault = f;
      return true;
    }
  return false;
}

// Compares names without letter case, as HTTP does, and returns the first match. The lengths are
// compared first because std::equal reads as many characters from name as k has. A missing header
// and an empty one both give an empty text.
std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : Headers)
    if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return v;
  return {};
}

std::string BodyOfSize(size_t size, std::string_view pickCode) {
  // A reply with no URLs base: the padding member closes the object.
  const DemoFile& file = FileFor(pickCode);
  std::string reply = ToUtf8(demo::SuccessReply("http://127.0.0.1", file.PickCode, file.FileName, file.Sha1));
  reply.pop_back();  // the closing brace
  reply += ",\"Pad\":\"";
  // The 2 is for the closing quote and brace. With 200 bytes so far and a size of 300, 98 bytes of
  // padding make exactly 300. A size too small for the reply gets plain padding, which has the
  // length but is not JSON.
  if (reply.size() + 2 > size) return Pad(size);
  return reply + Pad(size - reply.size() - 2) + "\"}";
}

struct Service::Impl {
  // Declared first and so destroyed last, after the mutex and the data its handlers use. The
  // handlers must therefore have ended before Impl goes, which is why the Service destructor calls
  // Stop.
  demo::LoopbackServer server{
      [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); }};
  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  Options options;
  std::vector<RecordedRequest> requests;
  std::vector<std::string> queried;  ///< the pick code of each API query, in order
  std::atomic<unsigned> count{0};
  std::atomic<std::uint64_t> served{0};                ///< file bytes sent
  // Starts at the clock's epoch, which lies in the past, so the first piece of each site goes out
  // at once.
  Clock::time_point nextSend[std::size(kSites)] = {};  ///< per site: when its next bytes may go

  std::string Base() const { return server.BaseUrl(); }

  bool Stopping() const {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Sleeps up to ms; false when the service stops meanwhile.
  bool Pause(int ms) {
    // The wait gives up the mutex, so other requests go on meanwhile. The predicate covers early
    // wake-ups and a stop that came before the wait.
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }

  void ServeQueries(httplib::Response& res) {
    std::string lines;
    {
      std::lock_guard lock(mutex);
      for (const std::string& code : queried) lines += code + "\n";
    }
    res.set_content(lines, "text/plain");
  }

  void Record(const httplib::Request& req) {
    RecordedRequest r;
    r.Method = req.method;
    r.Target = req.target;
    r.Version = req.version;
    r.RemotePort = req.remote_port;
    // The server library adds these four entries to the headers itself; they are left out because
    // the client did not send them.
    for (const auto& [k, v] : req.headers)
      if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT")
        r.Headers.emplace_back(k, v);
    std::lock_guard lock(mutex);
    requests.push_back(std::move(r));
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    // Answered before counting and recording, so asking for the list does not change what a test
    // sees in it or in Requests().
    if (req.path == kQueriesPath) return ServeQueries(res);
    // Keeps this request's own number, as other threads may raise the counter before it is used in
    // a 401 or 407 text.
    unsigned n = ++count;
    Record(req);
    // A copy, so SetOptions cannot change the fault halfway through this request. The lock must
    // end with the block: the calls below take the same mutex, which is not recursive.
    Options o;
    {
      std::lock_guard lock(mutex);
      o = options;
    }
    const std::string path = demo::RequestPath(req);
    // Files and demo pages leave before the switch, so the fault modes touch API queries only.
    if (path.starts_with("/files/")) return ServeFile(path, o, res);
    if (demo::AnswerPage(req, path, res)) return;
    std::string pickCode = req.get_param_value("pickcode");
    {
      std::lock_guard lock(mutex);
      queried.push_back(pickCode);
    }
    // The credential serves as both user name and password: "a" becomes "a:a" and then "YTph".
    std::string expected = "Basic " + Base64(o.Credential + ":" + o.Credential);
    switch (o.Mode) {
      case Fault::Unauthorized401:
      case Fault::Unauthorized401Always:
        // The "always" form refuses even the right credential. The plain form breaks out of the
        // switch once it matches and gets the normal reply at the end.
        if (o.Mode == Fault::Unauthorized401Always || req.get_header_value("Authorization") != expected) {
          res.status = 401;
          res.set_header("WWW-Authenticate", "Basic realm=\"vessa\"");
          res.set_content("401 unauthorized, answer " + std::to_string(n) + "\n", "text/plain");
          return;
        }
        break;
      case Fault::ProxyAuth407:
      case Fault::ProxyAuth407Always:
        if (o.Mode == Fault::ProxyAuth407Always || req.get_header_value("Proxy-Authorization") != expected) {
          res.status = 407;
          res.set_header("Proxy-Authenticate", "Basic realm=\"vessa-proxy\"");
          res.set_content("407 proxy authentication required, answer " + std::to_string(n) + "\n",
                          "text/plain");
          return;
        }
        break;
      case Fault::ExactSize: res.set_content(BodyOfSize(o.BodySize, pickCode), "application/json"); return;
      case Fault::CodePageReply: {
        const DemoFile& file = FileFor(pickCode);
        // The text is converted to the same code page that the charset names, so a client that
        // follows the header can decode it.
        res.set_content(
            ToCodePage(demo::SuccessReply(Base(), file.PickCode, kCodePageFileName, file.Sha1), o.CodePage),
            "application/json; charset=" + o.CodePage);
        return;
      }
      case Fault::CutOff: {
        std::string body = Reply(pickCode);
        // The length sent is that of the half, so the HTTP reply is complete and only its JSON is
        // cut. CloseMidBody differs in announcing the full length.
        res.set_content(body.substr(0, body.size() / 2), "application/json");
        return;
      }
      case Fault::Html:
        res.set_content(
            "<!DOCTYPE html>\n<html><head><title>Vessa</title></head><body>maintenance</body></html>\n",
            "text/html");
        return;
      case Fault::NotFound404:
        res.status = 404;
        res.set_content("404 not found: " + pickCode + "\n", "text/plain");
        return;
      case Fault::ServerError500:
        res.status = 500;
        res.set_content("500 internal error while looking up " + pickCode + "\n", "text/plain");
        return;
      case Fault::Slow: {
        // Shared with the provider below, which runs after this function has returned, when a
        // local string would be gone.
        auto body = std::make_shared<std::string>(Reply(pickCode));
        int delay = o.SlowDelayMs;
        res.set_content_provider(body->size(), "application/json",
                                 [this, body, delay](size_t offset, size_t length, httplib::DataSink& sink) {
                                   if (!Pause(delay)) return false;
                                   // Five pieces at most, each after one delay. For 999 bytes, 999
                                   // / 5 + 1 is 200, which is five pieces; without the 1 it would
                                   // be 199 and need a sixth. It also keeps the piece above zero.
                                   size_t piece = std::min(length, body->size() / 5 + 1);
                                   sink.write(body->data() + offset, piece);
                                   return true;
                                 });
        return;
      }
      case Fault::Silent: {
        // Holds the request without any answer until Stop sets the flag. The wait releases the
        // mutex, so other requests are still served.
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping; });
        res.status = 503;
        return;
      }
      case Fault::CloseMidBody: {
        auto body = std::make_shared<std::string>(Reply(pickCode));
        res.set_content_provider(body->size(), "application/json",
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                   // Of 1000 announced bytes the first call sends 500; the next
                                   // one starts at 500 and fails, so the client is left waiting
                                   // for the rest.
                                   if (offset >= body->size() / 2) return false;  // drops the connection
                                   sink.write(body->data() + offset, body->size() / 2 - offset);
                                   return true;
                                 });
        return;
      }
      case Fault::Drip: {
        auto body = std::make_shared<std::string>(Reply(pickCode));
        int delay = o.SlowDelayMs;
        res.set_content_provider(body->size(), "application/json",
                                 [this, body, delay](size_t offset, size_t length, httplib::DataSink& sink) {
                                   if (!Pause(delay)) return false;
                                   // Two bytes per delay: 400 bytes at 100 ms each take 20
                                   // seconds. A failed write ends it early when the client has
                                   // gone.
                                   return sink.write(body->data() + offset, std::min<size_t>(length, 2));
                                 });
        return;
      }
      case Fault::Endless: {
        // Chunked, so no length tells the client where it ends. Bounded all the same, at
        // 1 GiB, far past any reply bound; a client that leaves ends it sooner.
        auto piece = std::make_shared<std::string>(Pad(16 * 1024));
        res.set_chunked_content_provider("application/json",
                                         [this, piece](size_t offset, httplib::DataSink& sink) {
                                           // No wait happens here that Stop could wake, so the
                                           // flag is checked before each piece. The bound allows
                                           // 65536 pieces of 16 KiB.
                                           if (offset >= (size_t{1} << 30) || Stopping()) return false;
                                           return sink.write(piece->data(), piece->size());
                                         });
        return;
      }
      case Fault::None: break;
    }
    // Reached without a fault, or when a 401 or 407 challenge was met with the expected
    // credential.
    res.set_content(Reply(pickCode), "application/json; charset=" + o.ReplyCodePage);
  }

  // Copies what it needs and releases the mutex before Served locks it again; holding it across
  // that call would deadlock.
  std::string Reply(std::string_view pickCode) const {
    std::string codePage;
    std::vector<std::string> bases;
    {
      std::lock_guard lock(mutex);
      codePage = options.ReplyCodePage;
      bases = options.MirrorBases;
    }
    if (std::optional<ServedFile> served = Served(pickCode))
      return ToCodePage(demo::SuccessReply(Base(), served->PickCode, served->FileName, served->Sha1, bases),
                        codePage);
    return demo::DemoReply(Base(), pickCode, codePage, bases);
  }

  // Returns a copy, which stays valid when SetOptions replaces the list.
  std::optional<ServedFile> Served(std::string_view pickCode) const {
    std::lock_guard lock(mutex);
    for (const ServedFile& f : options.Files)
      if (f.PickCode == pickCode) return f;
    return std::nullopt;
  }

  // Waits until the site may send bytes more bytes (its share of MirrorBytesPerSecond);
  // false when the service stops meanwhile.
  bool Paced(std::size_t site, std::size_t bytes, std::int64_t rate) {
    if (rate <= 0) return true;
    Clock::time_point at;
    {
      std::lock_guard lock(mutex);
      Clock::time_point& next = nextSend[site];
      // Each piece books its time on the site: it starts when the last booking ends, or now if
      // that is past, so idle time is not saved up for a burst. 16384 bytes at 65536 per second
      // move the next start by 250000 microseconds. Parallel requests to one site thus share its
      // rate.
      at = std::max(next, Clock::now());
      next = at + std::chrono::microseconds(static_cast<std::int64_t>(bytes) * 1000000 / rate);
    }
    std::unique_lock lock(mutex);
    return !wake.wait_until(lock, at, [&] { return stopping; });
  }

  // /files/<site>/<code>/<code>.txt: the demo file or served file of that code, in pieces
  // (paced per site) so that Range requests, a rate limit and the byte count apply.
  void ServeFile(const std::string& path, const Options& o, httplib::Response& res) {
    // One past the last index means that no site matched, and the lookups below test for it.
    std::size_t site = std::size(kSites);
    std::string code;
    for (std::size_t i = 0; i < std::size(kSites); ++i) {
      const std::string prefix = "/files/" + std::string(kSites[i]) + "/";
      if (!path.starts_with(prefix)) continue;
      const std::string rest = path.substr(prefix.size());
      const std::size_t slash = rest.find('/');
      // The file must be named after its folder: "abc/abc.txt" gives the code "abc", while
      // "abc/abd.txt" leaves site unset and ends as 404.
      if (slash != std::string::npos && rest.substr(slash + 1) == rest.substr(0, slash) + ".txt") {
        site = i;
        code = rest.substr(0, slash);
      }
    }
    std::shared_ptr<std::string> bytes;
    std::shared_ptr<std::FILE> file;
    std::size_t size = 0;
    if (const DemoFile* demoFile = site < std::size(kSites) ? FindDemoFile(code) : nullptr) {
      bytes = std::make_shared<std::string>(demoFile->Content);
      size = bytes->size();
    } else if (std::optional<ServedFile> served = site < std::size(kSites) ? Served(code) : std::nullopt) {
      // The provider shares this handle, so the file stays open until the last piece is sent. The
      // deleter tests for null because shared_ptr calls it for a failed fopen too.
      file.reset(std::fopen(served->Path.c_str(), "rb"), [](std::FILE* f) {
        if (f) std::fclose(f);
      });
      std::error_code ec;
      size = static_cast<std::size_t>(std::filesystem::file_size(served->Path, ec));
      // On an error the size is meaningless, so the handle is dropped and the request ends as 404.
      if (!file || ec) file.reset();
    }
    if (!bytes && !file) {
      res.status = 404;
      res.set_content("no such file\n", "text/plain");
      return;
    }
    // Comes after the 404 check, which also guarantees that site is a valid index here. An unknown
    // file is thus 404 even on the failing mirror.
    if (kSites[site] == o.FailingMirror) {
      res.status = 503;
      res.set_content("this mirror is down\n", "text/plain");
      return;
    }
    const std::int64_t rate = o.MirrorBytesPerSecond;
    res.set_content_provider(
        size, "application/octet-stream",
        [this, bytes, file, site, rate](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          // Small pieces under a rate limit, so a slow site still answers every second.
          const std::size_t piece = std::min<std::size_t>(length, rate > 0 ? 16 * 1024 : 256 * 1024);
          // Waits before reading and sending, so a stop during the wait ends the transfer without
          // another piece.
          if (!Paced(site, piece, rate)) return false;
          std::string buffer;
          if (bytes) {
            buffer = bytes->substr(offset, piece);
          } else {
            buffer.resize(piece);
            // Reads at an explicit offset, so no seek is needed when a range starts in the middle.
            // A short read, as when the file has shrunk, ends the transfer.
            if (::pread(::fileno(file.get()), buffer.data(), piece, static_cast<off_t>(offset)) !=
                static_cast<ssize_t>(piece))
              return false;
          }
          if (!sink.write(buffer.data(), buffer.size())) return false;
          // Counted after a successful write, across all sites, so a range fetched twice counts
          // twice.
          served += buffer.size();
          return true;
        });
  }
};

Service::Service(Options options) : m(std::make_unique<Impl>()) {
  m->options = std::move(options);
}

Service::~Service() {
  Stop();
}

bool Service::Start(const std::string& host, int port) {
  {
    std::lock_guard lock(m->mutex);
    // Cleared before the server starts; left over from an earlier Stop, it would end each wait at
    // once.
    m->stopping = false;
  }
  return m->server.Start(host, port);
}

void Service::Stop() {
  {
    std::lock_guard lock(m->mutex);
    // Set under the mutex, so a handler that has just tested the flag and is about to sleep cannot
    // miss the notification.
    m->stopping = true;
  }
  // Must come before the server stops: a handler in silent mode ends only through this wake-up.
  m->wake.notify_all();
  m->server.Stop();
}

int Service::Port() const {
  return m->server.Port();
}
std::string Service::HostPort() const {
  return m->server.Host() + ":" + std::to_string(m->server.Port());
}
std::string Service::BaseUrl() const {
  return m->Base();
}

void Service::SetOptions(Options options) {
  std::lock_guard lock(m->mutex);
  // A request already past its copy keeps the old fault, but Reply reads the code page and mirrors
  // again when it runs.
  m->options = std::move(options);
}

Options Service::GetOptions() const {
  std::lock_guard lock(m->mutex);
  return m->options;
}

std::uint64_t Service::FileBytesServed() const {
  // Read without the mutex as the counter is atomic; during a transfer it holds the pieces written
  // so far.
  return m->served;
}

std::vector<RecordedRequest> Service::Requests() const {
  std::lock_guard lock(m->mutex);
  // A copy, so the caller can go through it while new requests are being recorded.
  return m->requests;
}

// Empties the recorded requests only; the list of queried pick codes, the request number and the
// byte count go on.
void Service::ClearRequests() {
  std::lock_guard lock(m->mutex);
  m->requests.clear();
}

}  // namespace vessa::standin
