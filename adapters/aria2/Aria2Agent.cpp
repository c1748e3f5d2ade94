// "ThunderAgent.Agent" on aria2's JSON-RPC interface.
#include "adapters/aria2/Aria2Agent.h"

#include "adapters/aria2/ManagedAria2.h"
#include "json/JSON.h"
#include "platform/internet/HttpPost.h"
#include "text/BidiControls.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {

namespace {

// Turns queued download tasks into aria2.addUri calls over HTTP and reports how they went. A task
// enters through AddTask or Queue, waits in m_tasks, and leaves in Commit, which checks the URLs,
// picks the endpoint and makes one Aria2Call per task with the text from Aria2AddUriParams.
// Aria2Call builds the JSON body, and InterpretAria2Reply turns the HTTP answer into an
// Aria2Reply. Failures travel as messages in that reply until the agent's Call raises them as a
// RuntimeError.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  out += ToUtf8(EscapeJsonText(ToUtf16(utf8)));
  out += '"';
}

// The file name comes from the service's reply: keep its last path component only, so it
// cannot name a file outside aria2's download directory, without control characters and
// without bidirectional controls, which would make the saved name read otherwise.
std::u16string SafeFileName(std::u16string_view name) {
  // Both separators count, so "a\b/c.zip" gives "c.zip".
  std::size_t slash = name.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
  std::u16string out;
  for (char16_t c : name)
    if (c >= 0x20 && c != 0x7F && !IsBidiControl(c)) out += c;
  // Tested after the filter, because dropping a character can create such a name: a dot, a control
  // character and a dot become "..". An empty result makes Aria2AddUriParams leave "out" away.
  if (out == u"." || out == u"..") out.clear();
  return out;
}

// An HTTP reply of aria2: {"result": ...} or {"error": {"code": n, "message": "..."}}.
Aria2Reply InterpretAria2Reply(const std::string& body, long status, const Aria2Endpoint& endpoint) {
  Aria2Reply reply;
  Value parsed = ParseJson(ToUtf16(body));
  Dictionary* top = parsed.AsDictionary();
  // The parse error is tested as well as the type, so a damaged text is refused even if a
  // dictionary came out of it. The HTTP status only goes into the message and does not decide
  // success here.
  if (!top || !LastParseError().empty()) {
    reply.message =
        "no JSON-RPC reply from " + endpoint.url + " (HTTP status " + std::to_string(status) + ")";
    return reply;
  }
  if (top->Exists(u"error")) {
    std::string text;
    if (Dictionary* error = top->Item(u"error").AsDictionary(); error && error->Item(u"message").IsText())
      text = ToUtf8(error->Item(u"message").AsText());
    // aria2 answers a wrong or missing --rpc-secret with "Unauthorized".
    if (text == "Unauthorized")
      reply.message = "authorization failed, check the RPC secret";
    else
      reply.message = "aria2 refused the request: " + (text.empty() ? std::string("no reason given") : text);
    return reply;
  }
  // ok means a dictionary without "error", no more. Callers that need a certain type of result
  // test it themselves, as Aria2AddAll does for the GID.
  reply.ok = true;
  reply.result = top->Item(u"result");
  return reply;
}

}  // namespace

bool HandOffAllowed(std::u16string_view url) {
  std::size_t colon = url.find(u':');
  // With the colon as last character, as in "http:", substr starts at the very end and gives an
  // empty view, which is refused too.
  if (colon == std::u16string_view::npos || url.substr(colon + 1, 2) != u"//") return false;
  std::string scheme;
  for (char16_t c : url.substr(0, colon)) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    // Must come before the narrowing cast: U+0168 cut to one byte would read as 'h' and could
    // complete an allowed scheme.
    if (c > 0x7f) return false;
    scheme += static_cast<char>(c);
  }
  return scheme == "http" || scheme == "https" || scheme == "ftp";
}

bool HandOffAllowed(const Aria2Task& task) {
  if (!HandOffAllowed(task.url)) return false;
  // One refused mirror refuses the whole task, since all its URLs go out in the same call.
  for (const std::u16string& url : task.more)
    if (!HandOffAllowed(url)) return false;
  return true;
}

Aria2Reply Aria2Call(const Aria2Endpoint& endpoint, std::string_view method, std::string_view paramsJson,
                     long timeoutMs) {
  std::string body = R"({"jsonrpc":"2.0","id":"vessa","method":)";
  AppendJsonString(body, method);
  body += ",\"params\":[";
  bool first = true;
  // aria2 expects the token as the first parameter, so it goes ahead of paramsJson.
  if (!endpoint.secret.empty()) {
    AppendJsonString(body, "token:" + endpoint.secret);
    first = false;
  }
  if (!paramsJson.empty()) {
    if (!first) body += ',';
    // paramsJson is a list of parameters without its brackets or with them; accept both.
    std::string_view p = paramsJson;
    // Multicall's "[[...]]" loses its outer pair here, while the text of Aria2AddUriParams starts
    // with '[' but ends with '}' and passes unchanged.
    if (p.front() == '[' && p.back() == ']') p = p.substr(1, p.size() - 2);
    body += p;
  }
  body += "]}";

  HttpPostRequest request;
  request.Url = endpoint.url;
  request.ContentType = "application/json";
  request.Body = body;
  request.TimeoutMs = timeoutMs;
  request.ReplyLimit = kAria2ReplyLimit;
  // A borrowed pointer: the endpoint's shared_ptr keeps the object alive until HttpPost returns.
  request.Cancel = endpoint.cancel.get();
  const HttpPostReply answer = HttpPost(request);

  Aria2Reply reply;
  // Set before the switch so that each early return carries it; Aria2AddAll uses it to tell
  // NotSent from Unknown.
  reply.sent = answer.Sent;
  switch (answer.Result) {
    case HttpPostReply::Outcome::Done: break;
    case HttpPostReply::Outcome::Cancelled: reply.message = kAria2Cancelled; return reply;
    case HttpPostReply::Outcome::OverLimit:
      reply.tooLarge = true;
      reply.message = "the reply of aria2 at " + endpoint.url + " is larger than " +
                      std::to_string(kAria2ReplyLimit) + " bytes";
      return reply;
    case HttpPostReply::Outcome::TimedOut:
      reply.message =
          "aria2 at " + endpoint.url + " did not answer within " + std::to_string(timeoutMs) + " ms";
      return reply;
    case HttpPostReply::Outcome::Failed:
      reply.message = "cannot reach aria2 at " + endpoint.url + ": " + answer.Error;
      return reply;
  }
  Aria2Reply interpreted = InterpretAria2Reply(answer.Body, answer.Status, endpoint);
  // InterpretAria2Reply builds a fresh reply whose sent is false, so it is set again.
  interpreted.sent = true;
  return interpreted;
}

std::string Aria2AddUriParams(const Aria2Task& task) {
  std::string params = "[";
  AppendJsonString(params, ToUtf8(task.url));
  for (const std::u16string& url : task.more) {
    params += ',';
    AppendJsonString(params, ToUtf8(url));
  }
  params += "],{";
  bool first = true;
  auto option = [&](const char* key, const std::u16string& value) {
    // Returning before the comma logic keeps the object valid: with no file name but a directory,
    // the text is {"dir":"..."} without a leading comma.
    if (value.empty()) return;
    if (!first) params += ',';
    first = false;
    AppendJsonString(params, key);
    params += ':';
    AppendJsonString(params, ToUtf8(value));
  };
  option("out", SafeFileName(task.out));
  option("dir", task.dir);
  option("referer", task.referer);
  option("checksum", task.checksum);
  if (!task.more.empty()) option("min-split-size", u"1M");
  params += '}';
  return params;
}

Aria2Reply Aria2Agent::Commit() {
  std::vector<Aria2Task> tasks;
  // The queue is emptied before anything can fail, so a later Commit does not send these tasks
  // again. If the second of three fails, the first is with aria2 and the third is dropped.
  tasks.swap(m_tasks);
  Aria2Reply reply;
  // All tasks are checked before the first goes out, so a refused URL cannot leave half the queue
  // sent.
  for (const Aria2Task& task : tasks)
    if (!HandOffAllowed(task)) {
      reply.message = kHandOffRefused;
      return reply;
    }
  Aria2Endpoint endpoint = m_endpoint;
  if (m_engine) {
    // The engine gets reply.message to fill in; ok is still false, so returning the reply reports
    // the failure.
    std::optional<Aria2Endpoint> now = m_engine->Endpoint(reply.message, m_cancel);
    if (!now) return reply;
    endpoint = *now;
  }
  if (m_cancel) endpoint.cancel = m_cancel;
  // An empty queue counts as success, with no result.
  reply.ok = true;
  for (const Aria2Task& task : tasks) {
    reply = Aria2Call(endpoint, "aria2.addUri", Aria2AddUriParams(task));
    if (!reply.ok) break;
  }
  // Reached after a failed call too, since earlier tasks of this batch may already be with aria2.
  if (m_engine && !tasks.empty()) m_engine->Added();
  return reply;
}

AutoValue Aria2Agent::Call(std::u16string_view name, std::span<AutoValue* const> args) {
  if (SameMemberName(name, u"AddTask")) {
    // URL, file name, path, comment, referrer, start mode, only from origin, thread count.
    if (args.empty() || args.size() > 8) throw RuntimeError(err::WrongArgumentCount);
    // Omitted trailing arguments read as empty text, which leaves the matching option out.
    auto text = [&](std::size_t i) { return i < args.size() ? ArgText(args[i]) : std::u16string(); };
    // Start mode, origin flag and thread count are converted to integers and dropped; aria2 gets
    // none of them.
    for (std::size_t i = 5; i < args.size(); ++i) ArgInteger(args[i]);
    Aria2Task task;
    task.url = text(0);
    // Refusing here names the offending AddTask call and keeps the URL out of the queue, where it
    // would make Commit refuse the other tasks as well.
    if (!HandOffAllowed(task.url))
      throw RuntimeError(err::InvalidProcedureCall, std::string(kHandOffRefused));
    task.out = text(1);
    task.dir = text(2);
    task.referer = text(4);
    (void)text(3);  // the comment: aria2 keeps none
    Queue(std::move(task));
    return {};
  }
  if (SameMemberName(name, u"CommitTasks2")) {
    if (args.size() != 1) throw RuntimeError(err::WrongArgumentCount);
    ArgInteger(args[0]);
    Aria2Reply reply = Commit();
    if (!reply.ok) throw RuntimeError(err::InvalidProcedureCall, reply.message);
    return {};
  }
  throw RuntimeError(err::NoSuchMember);
}

void RegisterAria2Agent(AutomationRegistry& registry, std::optional<Aria2Endpoint> endpoint) {
  registry.Register(std::u16string(kThunderAgentProgId), [endpoint]() -> std::unique_ptr<AutomationObject> {
    if (!endpoint) return nullptr;
    return std::make_unique<Aria2Agent>(*endpoint);
  });
}

void RegisterAria2Agent(AutomationRegistry& registry, std::shared_ptr<Aria2Engine> engine) {
  // The captured shared_ptr keeps the engine alive as long as the registration, and the agents
  // created here share it.
  registry.Register(std::u16string(kThunderAgentProgId), [engine]() -> std::unique_ptr<AutomationObject> {
    return std::make_unique<Aria2Agent>(engine);
  });
}

}  // namespace vessa
