// The stand-in service on cpp-httplib: the upload API, the demo files and the faults.
#include "tools/StandIn.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/internet/CodePage.h"
#include "text/Hex.h"
#include "text/Utf.h"

namespace vessa::standin {

namespace {

// Serves an HTTP lookup of pick codes and the files its answers point to, or a chosen fault
// instead. Start binds the port and runs the library's loop on a thread; connections go to
// ConnectionThreads, whose threads reach Impl::Serve for each GET. Serve records the request,
// copies the options, then routes by path and, for a lookup, by fault mode. One mutex guards the
// options, the recorded requests, the query list and the stopping flag. Stop sets that flag and
// wakes waiting answers before it joins the loop's thread.
constexpr DemoFile kDemoFiles[] = {
    {"vessademo1", u"演示文件一.txt", "Vessa demo file one.\nServed by the stand-in service.\n",
     "1F0A797B72AB78079C3DC95771E0C30C4DBD610E"},
    {"vessademo2", u"演示文件二.txt", "Vessa demo file two.\nServed by the stand-in service.\n",
     "6866491876F4FF73702D03E64BD20261E19EBD70"},
};

// The download sites the three URLs (and one ignored extra entry) stand for.
constexpr std::string_view kSites[] = {"telecom", "netcom", "backup", "extra"};

// Turns each three bytes into four characters of six bits and fills a short last group with '='.
// "ab" is 0x61 0x62, giving the indexes 24, 22 and 8: "YWI=".
std::string Base64(std::string_view in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size, since size - 2 would wrap for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    // Going through unsigned char matters: a negative char would spread its sign over the bits of
    // the other bytes.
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

// Makes filler that shows its position. As 7 and 62 share no factor, each run of 62 uses every
// character once, and i / 62 shifts the next run by one: index 0 gives '0', index 62 gives '1'.
// Letters and digits need no JSON escaping and take one byte each in UTF-8.
std::string Pad(size_t n) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string out(n, ' ');
  for (size_t i = 0; i < n; ++i) out[i] = kAlphabet[(i * 7 + i / 62) % 62];
  return out;
}

// Falls back to the first file, so a fault reply can be built for any pick code. Reply tests
// FindDemoFile itself and reports unknown codes as failures.
const DemoFile& FileFor(std::string_view pickCode) {
  const DemoFile* f = FindDemoFile(pickCode);
  return f ? *f : kDemoFiles[0];
}

// A success reply in UTF-16 (the caller picks the bytes' code page).
std::u16string SuccessReply(std::string_view base, std::string_view pickCode, std::u16string_view fileName,
                            std::string_view sha1) {
  // Decides the URLs only; name and SHA-1 come from the caller, which lets the code page fault
  // send another name.
  const DemoFile& file = FileFor(pickCode);
  std::u16string out = u"{\"State\":true,\"Message\":\"\",\"FileName\":" + Quote(fileName) + u",\"Sha1\":\"" +
                       ToUtf16(sha1) + u"\",\"DownloadUrl\":[";
  for (size_t i = 0; i < std::size(kSites); ++i) {
    if (i) out += u',';
    // For example base + "/files/telecom/vessademo1/vessademo1.txt". ServeFile builds the same
    // path to compare with, so the two must change together.
    std::string url = std::string(base) + "/files/" + std::string(kSites[i]) + "/" +
                      std::string(file.PickCode) + "/" + std::string(file.PickCode) + ".txt";
    out += u"{\"Url\":" + Quote(ToUtf16(url)) + u"}";
  }
  return out + u"]}";
}

std::u16string FailureReply() {
  return u"{\"State\":false,\"Message\":" + Quote(kUnknownCodeMessage) + u"}";
}

}  // namespace

// Names match exactly, case included; for an unknown one fault keeps its value.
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

// Gives the first header of that name, ignoring ASCII case. An absent header and an empty one both
// give an empty string. Lengths are compared first because std::equal reads as many characters of
// name as k has.
std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : Headers)
    if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return v;
  return {};
}

const DemoFile* FindDemoFile(std::string_view pickCode) {
  for (const DemoFile& f : kDemoFiles)
    if (f.PickCode == pickCode) return &f;
  return nullptr;
}

// Gives exactly size bytes of UTF-8: a success reply with its closing brace removed, a Pad member,
// and the quote and brace that end it. If the reply is 600 bytes up to the opening quote and size
// is 1000, the padding is 398 and 600 + 398 + 2 = 1000.
std::string BodyOfSize(size_t size, std::string_view pickCode) {
  // A reply with no URLs base: the padding member closes the object.
  const DemoFile& file = FileFor(pickCode);
  std::string reply = ToUtf8(SuccessReply("http://127.0.0.1", pickCode, file.FileName, file.Sha1));
  reply.pop_back();  // the closing brace
  reply += ",\"Pad\":\"";
  // Too small for the object: plain filler of the right length, which is not JSON. The test also
  // keeps the subtraction below from wrapping.
  if (reply.size() + 2 > size) return Pad(size);
  return reply + Pad(size - reply.size() - 2) + "\"}";
}

// Runs each connection on a thread of its own, up to a bound; past it connections wait
// for a free thread. (A fixed pool would let idle keep-alive clients hold every worker
// until their keep-alive time-out, stalling the rest.)
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  static constexpr std::size_t kMaxThreads = 256;

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(fn));
    // Compares the queue with the idle count because a notified thread stays counted as idle until
    // it wakes. With one idle thread and two quick jobs, the second sees 2 > 1 and gets a thread
    // of its own.
    if (m_jobs.size() > m_idle && m_running < kMaxThreads) {
      // Counted here under the lock, not in the new thread, so shutdown cannot miss a thread that
      // has yet to run.
      ++m_running;
      std::thread([this] { Work(); }).detach();
    } else {
      // When all threads are busy at the bound nobody hears this; the job is picked up when one of
      // them returns to the queue.
      m_ready.notify_one();
    }
  }

  // Waits until every connection has been served and every thread has left.
  void shutdown() override {
    std::unique_lock lock(m_mutex);
    // Ends the lingering at once. Jobs already queued are still run, since Work leaves only on an
    // empty queue.
    m_stopping = true;
    m_ready.notify_all();
    m_done.wait(lock, [&] { return m_running == 0; });
  }

 private:
  void Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (m_jobs.empty()) {
        // Linger briefly for the next connection rather than start a thread per one.
        ++m_idle;
        // False after a second with nothing to do, and the thread then ends.
        bool more =
            m_ready.wait_for(lock, std::chrono::seconds(1), [&] { return !m_jobs.empty() || m_stopping; });
        --m_idle;
        if (!more || m_jobs.empty()) break;
      }
      std::function<void()> fn = std::move(m_jobs.front());
      m_jobs.pop_front();
      // The job runs without the lock; otherwise connections would be served one at a time and
      // enqueue would block.
      lock.unlock();
      fn();
      lock.lock();
    }
    --m_running;
    m_done.notify_all();  // under the lock: shutdown cannot return (and destroy this) before
  }

  std::mutex m_mutex;
  std::condition_variable m_ready, m_done;
  std::deque<std::function<void()>> m_jobs;
  std::size_t m_running = 0, m_idle = 0;
  bool m_stopping = false;
};

// The library listens with a backlog of 5: a burst of new clients overflows it, and each
// connection past it waits for the client's SYN retransmit (a second or more). A second
// listen() on the listening socket widens the backlog; the library does not show the
// socket, so it is found among the process's descriptors by its port.
void WidenBacklog(int port) {
  // If the directory cannot be opened the loop has no entries, and the backlog stays as the
  // library set it.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::atoi(entry.path().filename().c_str());
    int accepting = 0;
    socklen_t length = sizeof accepting;
    // Passes over files, pipes and connected sockets; only a listening socket reports
    // SO_ACCEPTCONN.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0 || !accepting) continue;
    sockaddr_storage addr{};
    // The call above overwrote length with the size of its own result.
    length = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) continue;
    int bound = addr.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
                : addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                             : 0;
    if (bound == port) ::listen(fd, SOMAXCONN);
  }
}

// State shared by the loop's thread, the connection threads and the caller. host and port are not
// under the mutex: Start writes them before the thread that serves requests exists.
struct Service::Impl {
  httplib::Server server;
  std::thread thread;
  std::string host;
  int port = 0;
  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  Options options;
  std::vector<RecordedRequest> requests;
  std::vector<std::string> queried;  ///< the pick code of each API query, in order
  std::atomic<unsigned> count{0};

  std::string Base() const { return "http://" + host + ":" + std::to_string(port); }

  bool Stopping() const {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Sleeps up to ms; false when the service stops meanwhile.
  bool Pause(int ms) {
    std::unique_lock lock(mutex);
    // wait_for returns the value of the condition, so the negation is true after a full pause and
    // false once stopping is set, even if it was set before the call.
    return !wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }

  void ServeQueries(httplib::Response& res) {
    std::string lines;
    {
      // The lock covers only the copying, not the building of the response.
      std::lock_guard lock(mutex);
      for (const std::string& code : queried) lines += code + "\n";
    }
    res.set_content(lines, "text/plain");
  }

  // Keeps what the client sent. The four names left out are entries the library adds to describe
  // the connection.
  void Record(const httplib::Request& req) {
    RecordedRequest r;
    r.Method = req.method;
    r.Target = req.target;
    r.Version = req.version;
    r.RemotePort = req.remote_port;
    for (const auto& [k, v] : req.headers)
      if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT")
        r.Headers.emplace_back(k, v);
    std::lock_guard lock(mutex);
    requests.push_back(std::move(r));
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    // Comes before counting and recording, so reading the list leaves no trace in what it reports
    // on.
    if (req.path == kQueriesPath) return ServeQueries(res);
    unsigned n = ++count;
    Record(req);
    Options o;
    {
      std::lock_guard lock(mutex);
      // A copy, so SetOptions during a request does not change the mode, credential or delay it
      // works with. The lock must be released here, because Reply and Pause take the same
      // non-recursive mutex.
      o = options;
    }
    // A proxy gets the absolute form; the path starts after the authority.
    std::string path = req.path;
    if (path.starts_with("http://")) {
      auto slash = path.find('/', 7);
      path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    // Files are served before the mode is looked at, so the faults affect lookups only.
    if (path.starts_with("/files/")) return ServeFile(path, res);
    if (path != "/" || req.get_param_value("ct") != "upload_api" ||
        req.get_param_value("ac") != "get_pick_code_info") {
      res.status = 404;
      res.set_content("no such page: " + path + "\n", "text/plain");
      return;
    }
    std::string pickCode = req.get_param_value("pickcode");
    {
      std::lock_guard lock(mutex);
      // Noted before the fault is applied, so refused and broken attempts are listed too, and a
      // retry appears twice.
      queried.push_back(pickCode);
    }
    // The credential serves as both user name and password: "a" gives "a:a" and so "Basic YTph".
    std::string expected = "Basic " + Base64(o.Credential + ":" + o.Credential);
    switch (o.Mode) {
      case Fault::Unauthorized401:
      case Fault::Unauthorized401Always:
        // The plain mode lets a request with the right header through to the normal reply; the
        // "always" mode refuses that one too. The running number in the body tells one refusal
        // from the next.
        if (o.Mode == Fault::Unauthorized401Always || req.get_header_value("Authorization") != expected) {
          res.status = 401;
          res.set_header("WWW-Authenticate", "Basic realm=\"vessa\"");
          res.set_content("401 unauthorized, answer " + std::to_string(n) + "\n", "text/plain");
          return;
        }
        break;
      case Fault::ProxyAuth407:
      case Fault::ProxyAuth407Always:
        // As for 401, but with the proxy's status and header names.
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
        // Encodes in o.CodePage rather than ReplyCodePage, and declares that same code page as the
        // charset.
        res.set_content(ToCodePage(SuccessReply(Base(), pickCode, kCodePageFileName, file.Sha1), o.CodePage),
                        "application/json; charset=" + o.CodePage);
        return;
      }
      case Fault::CutOff: {
        std::string body = Reply(pickCode);
        // The length sent is that of the half, so the HTTP reply is complete and only the JSON is
        // cut. CloseMidBody promises the whole length and breaks off instead.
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
        // Shared with the lambda, because the library calls the provider after Serve has returned.
        auto body = std::make_shared<std::string>(Reply(pickCode));
        int delay = o.SlowDelayMs;
        res.set_content_provider(body->size(), "application/json",
                                 [this, body, delay](size_t offset, size_t length, httplib::DataSink& sink) {
                                   if (!Pause(delay)) return false;
                                   // At most five pieces, each after a pause: 600 bytes go as four
                                   // of 121 and one of 116. The + 1 keeps a piece from being empty
                                   // for bodies under five bytes.
                                   size_t piece = std::min(length, body->size() / 5 + 1);
                                   sink.write(body->data() + offset, piece);
                                   return true;
                                 });
        return;
      }
      case Fault::Silent: {
        std::unique_lock lock(mutex);
        // Waiting releases the mutex, so other requests go on. Nothing is sent until Stop wakes
        // this thread.
        wake.wait(lock, [&] { return stopping; });
        res.status = 503;
        return;
      }
      case Fault::CloseMidBody: {
        auto body = std::make_shared<std::string>(Reply(pickCode));
        res.set_content_provider(body->size(), "application/json",
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (offset >= body->size() / 2) return false;  // drops the connection
                                   // Sends up to the middle in one write; the next call finds
                                   // offset there and returns false.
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
                                   // Two bytes per pause, so a 600-byte body takes 300 of them.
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
                                           // offset counts the bytes sent so far. Stopping is
                                           // asked before each piece, or Stop would wait for the
                                           // whole gibibyte.
                                           if (offset >= (size_t{1} << 30) || Stopping()) return false;
                                           return sink.write(piece->data(), piece->size());
                                         });
        return;
      }
      case Fault::None: break;
    }
    res.set_content(Reply(pickCode), "application/json; charset=" + o.ReplyCodePage);
  }

  // Takes the mutex itself, so it must be called without it. An unknown pick code gives the
  // failure message here, not the first file.
  std::string Reply(std::string_view pickCode) const {
    std::string codePage;
    {
      std::lock_guard lock(mutex);
      codePage = options.ReplyCodePage;
    }
    const DemoFile* file = FindDemoFile(pickCode);
    return ToCodePage(file ? SuccessReply(Base(), pickCode, file->FileName, file->Sha1) : FailureReply(),
                      codePage);
  }

  // Compares the path whole with each pairing of the two files and four sites; anything else is a
  // 404.
  static void ServeFile(const std::string& path, httplib::Response& res) {
    // /files/<site>/<pick code>/<pick code>.txt
    for (const DemoFile& f : kDemoFiles)
      for (std::string_view site : kSites)
        if (path == "/files/" + std::string(site) + "/" + std::string(f.PickCode) + "/" +
                        std::string(f.PickCode) + ".txt") {
          res.set_content(std::string(f.Content), "text/plain; charset=utf-8");
          return;
        }
    res.status = 404;
    res.set_content("no such file\n", "text/plain");
  }
};

Service::Service(Options options) : m(std::make_unique<Impl>()) {
  m->options = std::move(options);
  // The library calls this when it starts to listen, owns the queue it gets and shuts it down when
  // the loop ends.
  m->server.new_task_queue = [] { return new ConnectionThreads; };
  m->server.set_keep_alive_max_count(1u << 20);
  m->server.set_keep_alive_timeout(2);
  // Headers and body go out in separate writes; without this the body waits for the
  // client's delayed acknowledgement (about 40 ms a reply).
  m->server.set_tcp_nodelay(true);
  // The pattern matches every path, so Serve answers unknown pages itself. The handler keeps this
  // pointer, so the Service must stay at its address.
  m->server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { m->Serve(req, res); });
}

Service::~Service() {
  // Destroying a std::thread that is still joinable would terminate the program.
  Stop();
}

bool Service::Start(const std::string& host, int port) {
  // A joinable thread means the service was started and not yet stopped.
  if (m->thread.joinable()) return false;
  // Port 0 takes any free port; otherwise a failed bind becomes -1, which the next test rejects.
  int bound = port == 0 ? m->server.bind_to_any_port(host) : (m->server.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return false;
  // Set before the loop's thread starts, because replies build their download URLs from both.
  m->host = host;
  m->port = bound;
  WidenBacklog(bound);
  {
    std::lock_guard lock(m->mutex);
    // Clears what an earlier Stop left, or every pause would end at once.
    m->stopping = false;
  }
  m->thread = std::thread([this] { m->server.listen_after_bind(); });
  // A stop before the loop runs would be lost; wait for it (connections queue meanwhile).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!m->server.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void Service::Stop() {
  // Makes a second Stop, or one without a Start, do nothing.
  if (!m->thread.joinable()) return;
  {
    std::lock_guard lock(m->mutex);
    // The order matters: the flag is set under the mutex so that no waiter can miss it between its
    // check and its sleep, then the waiters are woken, then the loop is stopped. The join comes
    // last, as the loop ends only after the connection threads have left, and a silent answer
    // would otherwise hold it for good.
    m->stopping = true;
  }
  m->wake.notify_all();
  m->server.stop();
  m->thread.join();
}

int Service::Port() const {
  return m->port;
}
std::string Service::HostPort() const {
  return m->host + ":" + std::to_string(m->port);
}
std::string Service::BaseUrl() const {
  return m->Base();
}

// Takes effect from the next request; one already in Serve mostly works with its own copy.
void Service::SetOptions(Options options) {
  std::lock_guard lock(m->mutex);
  m->options = std::move(options);
}

Options Service::GetOptions() const {
  std::lock_guard lock(m->mutex);
  return m->options;
}

// Returns a copy made under the lock, since connection threads may add to the list at any moment.
std::vector<RecordedRequest> Service::Requests() const {
  std::lock_guard lock(m->mutex);
  return m->requests;
}

void Service::ClearRequests() {
  std::lock_guard lock(m->mutex);
  // Empties this list only; the request count and the list of queried codes carry on.
  m->requests.clear();
}

}  // namespace vessa::standin
