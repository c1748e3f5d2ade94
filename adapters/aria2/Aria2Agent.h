// The download manager's agent "ThunderAgent.Agent" on Linux: tasks go to aria2 through
// its JSON-RPC interface (aria2.addUri) over HTTP, with the RPC secret token.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/Value.h"
#include "platform/automation/Automation.h"
#include "platform/internet/HttpPost.h"

namespace vessa {

class Aria2Engine;

/// Ends the exchanges of an endpoint from any thread (platform/internet/HttpPost.h).
using Aria2Cancel = HttpCancel;

/// Where aria2 listens and its RPC secret (empty: none).
struct Aria2Endpoint {
  std::string url;     ///< e.g. "http://127.0.0.1:6800/jsonrpc", without the secret
  std::string secret;  ///< the value of --rpc-secret
  std::shared_ptr<Aria2Cancel> cancel = nullptr;  ///< when set, ends the endpoint's exchanges
};

/// One download handed to aria2; empty fields are left to aria2's defaults.
struct Aria2Task {
  std::u16string url;
  std::u16string out;       ///< file name ("out"); only its last path component is sent
  std::u16string dir;       ///< directory ("dir")
  std::u16string referer;   ///< referrer ("referer")
  std::u16string checksum;  ///< "sha-1=<40 hex digits>" ("checksum"), checked by aria2
  /// More URLs of the same file (other mirrors): aria2 takes segments from each that
  /// answers and goes on without one that fails.
  std::vector<std::u16string> more = {};
};

/// Whether a URL may go to the download manager: http, https and ftp only (the scheme in
/// any case). Anything else (magnet:, file:, a metalink…) is refused.
bool HandOffAllowed(std::u16string_view url);

/// The outcome of an RPC exchange: the reply's "result", or a message.
struct Aria2Reply {
  bool ok = false;
  Value result;         ///< the parsed "result" when ok
  std::string message;  ///< what went wrong, for people; never holds the secret
  /// Whether the request went out: false only when it surely did not reach aria2 (no
  /// connection), so aria2 may have acted on a failed exchange that says true.
  bool sent = false;
  bool tooLarge = false;  ///< the reply passed kAria2ReplyLimit
};

/// How long an RPC exchange may take as a whole, connect included. aria2 answers a wrong
/// secret only after about 2 s, so this leaves room for that answer.
inline constexpr long kAria2TimeoutMs = 4000;
/// The largest RPC reply read; a longer one ends the exchange as failed.
inline constexpr std::size_t kAria2ReplyLimit = 1u << 20;

/// The message of an exchange ended by the endpoint's Aria2Cancel.
inline constexpr std::string_view kAria2Cancelled = "the exchange with aria2 was cancelled";

/// One JSON-RPC call; paramsJson is the JSON text of the parameters after the token, for
/// example R"(["https://host/file"], {})" (may be empty).
Aria2Reply Aria2Call(const Aria2Endpoint& endpoint, std::string_view method, std::string_view paramsJson,
                     long timeoutMs = kAria2TimeoutMs);

/// The message of a hand-off refused for its URL's scheme.
inline constexpr std::string_view kHandOffRefused =
    "refused: only http, https and ftp URLs are handed to the download manager";

/// Whether every URL of the task may go to the download manager (HandOffAllowed).
bool HandOffAllowed(const Aria2Task& task);

/// The JSON text of aria2.addUri's parameters after the token, `["url", more…],{options}`;
/// the file name reduced to its last path component. A task of several URLs is split in
/// pieces of 1 MiB and up, so that a file of a few MiB already comes from every mirror.
std::string Aria2AddUriParams(const Aria2Task& task);

/// The agent. AddTask(url, file name, path, comment, referrer, start mode, only from
/// origin, origin thread count) queues a task (a URL HandOffAllowed refuses raises an
/// error and is not queued); CommitTasks2(n) sends the queue, one aria2.addUri each.
/// aria2 has no place for the comment, so it is not sent.
class Aria2Agent : public AutomationObject {
 public:
  explicit Aria2Agent(Aria2Endpoint endpoint) : m_endpoint(std::move(endpoint)) {}
  /// Sends to the engine's endpoint of the moment (a managed aria2 starts on first use).
  explicit Aria2Agent(std::shared_ptr<Aria2Engine> engine) : m_engine(std::move(engine)) {}

  void Queue(Aria2Task task) { m_tasks.push_back(std::move(task)); }
  /// The exchanges of Commit carry cancel (in place of the endpoint's own), so another
  /// thread can end them at once.
  void SetCancel(std::shared_ptr<Aria2Cancel> cancel) { m_cancel = std::move(cancel); }
  /// Sends every queued task and empties the queue; stops at the first failure. When a
  /// task's URL may not be handed off (HandOffAllowed), nothing is sent.
  /// On success the reply's result is the GID of the last task sent.
  Aria2Reply Commit();
  std::size_t QueuedCount() const { return m_tasks.size(); }

  AutoValue Call(std::u16string_view name, std::span<AutoValue* const> args) override;

 private:
  Aria2Endpoint m_endpoint;
  std::shared_ptr<Aria2Engine> m_engine;
  std::shared_ptr<Aria2Cancel> m_cancel;
  std::vector<Aria2Task> m_tasks;
};

/// The ProgID of the agent.
inline constexpr std::u16string_view kThunderAgentProgId = u"ThunderAgent.Agent";

/// Registers "ThunderAgent.Agent" on the endpoint; without one the agent cannot be created.
void RegisterAria2Agent(AutomationRegistry& registry, std::optional<Aria2Endpoint> endpoint);
/// Registers "ThunderAgent.Agent" on an engine (the configured endpoint or a managed aria2).
void RegisterAria2Agent(AutomationRegistry& registry, std::shared_ptr<Aria2Engine> engine);

}  // namespace vessa
