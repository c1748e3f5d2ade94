// Resolver: worker threads with query lines of their own, and the ordered hand-over.
#include "workflow/Resolver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

namespace vessa {

// Resolves inputs on several threads. Submit numbers and queues them; each worker takes one at a
// time, runs ResolveInput on its own query handles and, with Options.Ordered, files the result
// under its number, so that Next hands results out in submission order. One mutex guards the
// queue, the results, the dropped numbers and the flags; m_work wakes workers, m_ready wakes Next.
// Finish has to be called before Next can report the end. The workers share one LockedDialogs,
// whose own mutex lets a single message through at a time.
class Resolver::LockedDialogs final : public Dialogs {
 public:
  explicit LockedDialogs(Dialogs* inner) : m_inner(inner) {}
  void MsgBox(std::u16string_view prompt, int style, std::u16string_view title) override {
    std::lock_guard lock(m_mutex);
    if (m_inner) m_inner->MsgBox(prompt, style, title);
  }
  std::u16string InputBox(std::u16string_view prompt, std::u16string_view title,
                          std::u16string_view defaultText) override {
    std::lock_guard lock(m_mutex);
    return m_inner ? m_inner->InputBox(prompt, title, defaultText) : std::u16string();
  }
  void SetHourglass(bool) override {}  // many lines: no single pointer to show

 private:
  Dialogs* m_inner;
  std::mutex m_mutex;
};

mGetJson::QueryConfig QueryConfigFor(const Settings& settings) {
  mGetJson::QueryConfig query;
  query.ApiHost = settings.ApiHost;
  query.Checksum = settings.Checksum;
  query.Credential = settings.Credential;
  query.CodePage = settings.CodePage;
  query.MaxReplyBytes = settings.MaxReplyBytes;
  // Rounded to the nearest millisecond, not cut off: 0.0126 seconds is 12.6 ms and becomes 13.
  query.DeadlineMs = static_cast<DWORD>(std::lround(settings.QueryDeadlineSeconds * 1000));
  return query;
}

Resolved ResolveInput(std::u16string_view input, const Settings& settings, const mGetJson::QueryConfig& query,
                      Dialogs* dialogs, mGetJson::QueryHandles* handles) {
  Resolved r;
  r.Input = input;
  r.PickCode = ReadPickCode(input, settings.SharePrefix1, settings.SharePrefix2);
  // Returns before Queried is set: an input without a pick code causes no query.
  if (r.PickCode.empty()) return r;
  r.Queried = true;
  r.ApiHost = query.ApiHost;
  std::u16string reply;
  if (handles) {
    reply = mGetJson::GetPickCodeInfo(r.PickCode, query, dialogs, *handles);
    r.Failure = handles->Failure;
    r.Http = handles->Reply;
  } else {
    reply = mGetJson::GetPickCodeInfo(r.PickCode, query, dialogs);
    r.Failure = mGetJson::LastFailure();
    r.Http = mGetJson::LastReplyFacts();
  }
  r.Reply = InterpretReply(reply);  // the parser's error text is the thread's own
  return r;
}

Resolver::Resolver(Settings settings, mGetJson::QueryConfig query, Options options)
    : m_settings(std::move(settings)), m_query(std::move(query)), m_options(std::move(options)) {
  // Has to exist before the first worker starts, as Work reads m_dialogs without a lock.
  m_dialogs = std::make_unique<LockedDialogs>(m_options.Messages);
  int jobs = std::clamp(m_options.Jobs, 1, kMaxJobs);
  m_workers.reserve(jobs);
  for (int i = 0; i < jobs; ++i) m_workers.emplace_back([this] { Work(); });
}

Resolver::~Resolver() {
  {
    std::lock_guard lock(m_mutex);
    // Queued inputs are discarded, but a query already under way runs to its end before join
    // returns.
    m_stopping = true;
    m_waiting.clear();
  }
  m_work.notify_all();
  for (std::thread& t : m_workers) t.join();
}

std::size_t Resolver::Submit(std::u16string input) {
  std::size_t index;
  {
    std::lock_guard lock(m_mutex);
    index = m_submitted++;
    m_waiting.emplace_back(index, std::move(input));
  }
  m_work.notify_one();
  return index;
}

void Resolver::Finish() {
  {
    std::lock_guard lock(m_mutex);
    m_finished = true;
  }
  m_work.notify_all();
  m_ready.notify_all();
}

void Resolver::CancelPending() {
  {
    std::lock_guard lock(m_mutex);
    // Next would wait forever at a number that gets no result. With 0 and 1 taken and 2 to 4
    // dropped, it returns 0 and 1, then steps on to 5.
    if (m_options.Ordered)
      for (const auto& waiting : m_waiting) m_dropped.insert(waiting.first);
    m_waiting.clear();
  }
  m_ready.notify_all();
}

std::optional<Resolved> Resolver::Next() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    while (m_dropped.erase(m_nextOut)) ++m_nextOut;
    if (auto it = m_results.find(m_nextOut); it != m_results.end()) {
      Resolved r = std::move(it->second);
      m_results.erase(it);
      ++m_nextOut;
      return r;
    }
    // Finish alone is not the end: a worker may still be busy with a lower number.
    if (m_finished && m_nextOut >= m_submitted) return std::nullopt;
    m_ready.wait(lock);
  }
}

namespace {

// The input failed by an exception its query threw (in practice, memory running out).
Resolved FailedByException(std::u16string_view input) {
  Resolved r;
  r.Input = input;
  r.Queried = true;
  r.Failure.Step = "ResolveInput";
  try {
    // Rethrows the exception being handled to sort it by type, so this function may only be called
    // from inside a catch block.
    throw;
  } catch (const std::bad_alloc&) {
    r.Failure.Error = ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error&) {
    r.Failure.Error = ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    r.Failure.Error = ERROR_INTERNET_INTERNAL_ERROR;
  }
  return r;
}

}  // namespace

void Resolver::Work() {
  mGetJson::QueryHandles line;
  bool opened = false;
  for (;;) {
    std::pair<std::size_t, std::u16string> job;
    {
      std::unique_lock lock(m_mutex);
      m_work.wait(lock, [this] { return m_stopping || m_finished || !m_waiting.empty(); });
      // Tested before the flags, so that after Finish the workers still empty the queue before
      // they leave.
      if (m_waiting.empty()) {
        if (m_stopping || m_finished) break;
        continue;
      }
      job = std::move(m_waiting.front());
      m_waiting.pop_front();
    }
    // Opened with the first job and kept for later ones; a worker that gets no job opens no
    // session.
    if (!opened) {
      mGetJson::OpenSession(line);  // a failed opening fails each query with its reason
      opened = true;
    }
    Resolved r;
    try {
      if (m_options.Started) m_options.Started(job.first);
      r = ResolveInput(job.second, m_settings, m_query, m_dialogs.get(), &line);
    } catch (...) {
      // An exception leaving a worker would end the program: the input fails instead.
      r = FailedByException(job.second);
    }
    r.Index = job.first;
    // Runs on the worker's thread, outside the try and without the lock: it must not throw, and
    // several workers may call it at once.
    if (m_options.Done) m_options.Done(r);
    if (m_options.Ordered) {
      std::lock_guard lock(m_mutex);
      m_results.emplace(r.Index, std::move(r));
    }
    m_ready.notify_all();
  }
  mGetJson::CloseHandles(line);
}

}  // namespace vessa
