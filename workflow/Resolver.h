// The Read command's work for many inputs at once: normalise each into a pick code,
// query it on one of a few query lines of its own, interpret the reply. No window;
// the CLI's resolve and the batch window run on it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/mGetJson.h"
#include "platform/forms/Dialogs.h"
#include "workflow/Settings.h"
#include "workflow/Workflow.h"

namespace vessa {

/// What became of one input.
struct Resolved {
  std::size_t Index = 0;  ///< its place among the inputs, from 0
  std::u16string Input, PickCode;
  bool Queried = false;  ///< false when the input normalised to nothing
  ReplyInterpretation Reply;
  mGetJson::QueryFailure Failure;  ///< why no reply came, when the query step failed
  mGetJson::ReplyFacts Http;       ///< the answer's status, media type and size
  std::u16string ApiHost;          ///< the host asked

  bool HasResult() const { return Queried && Reply.Outcome == ReplyOutcome::Result; }
};

/// The query settings taken from the settings (no diagnostic).
mGetJson::QueryConfig QueryConfigFor(const Settings& settings);

/// One input resolved on the given line (the module-wide one when handles is null).
Resolved ResolveInput(std::u16string_view input, const Settings& settings, const mGetJson::QueryConfig& query,
                      Dialogs* dialogs, mGetJson::QueryHandles* handles);

/// Resolves submitted inputs on up to Jobs worker threads, each with a query line (a
/// session) of its own, so at most Jobs queries are under way at once. Inputs start in
/// the order submitted.
class Resolver {
 public:
  struct Options {
    int Jobs = 1;                 ///< worker threads; 1 to kMaxJobs
    bool Ordered = true;          ///< keep results for Next(), in input order
    Dialogs* Messages = nullptr;  ///< shared by the workers under a lock; may be null
    /// Called on a worker thread when an input's query starts and when it is resolved.
    std::function<void(std::size_t index)> Started;
    std::function<void(const Resolved&)> Done;
  };
  static constexpr int kMaxJobs = 64;

  Resolver(Settings settings, mGetJson::QueryConfig query, Options options);
  /// Drops inputs not yet started and waits for those under way.
  ~Resolver();
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  /// Queues an input; returns its index.
  std::size_t Submit(std::u16string input);
  /// No more inputs will come.
  void Finish();
  /// Drops every input not yet started (they are never reported).
  void CancelPending();
  /// With Ordered: the next result in input order, waiting for it; nullopt once Finish
  /// was called and every result was given (or the waiting ones were dropped).
  std::optional<Resolved> Next();

 private:
  class LockedDialogs;
  void Work();

  Settings m_settings;
  mGetJson::QueryConfig m_query;
  Options m_options;
  std::unique_ptr<LockedDialogs> m_dialogs;

  std::mutex m_mutex;
  std::condition_variable m_work, m_ready;
  std::deque<std::pair<std::size_t, std::u16string>> m_waiting;
  std::map<std::size_t, Resolved> m_results;  ///< Ordered: not yet taken by Next()
  std::set<std::size_t> m_dropped;            ///< Ordered: dropped, not yet passed by Next()
  std::size_t m_submitted = 0, m_nextOut = 0;
  bool m_finished = false, m_stopping = false;
  std::vector<std::thread> m_workers;
};

}  // namespace vessa
