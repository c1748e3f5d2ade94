// The batch window's resolver with what its workers report, made with the window or, for
// `vessa --batch FILE`, before Qt starts so that the rows resolve while Qt, the fonts and
// the window are made.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "workflow/Resolver.h"
#include "workflow/Settings.h"

namespace vessa {

/// What the resolver's workers report (a job started, a job done), kept until the GUI
/// thread takes it.
class BatchInbox {
 public:
  void Started(std::size_t job);
  void Done(const Resolved& resolved);
  /// From now on the first report after each Take calls post; so does a report already
  /// waiting, at once.
  void SetPoster(std::function<void()> post);
  /// Everything reported since the last Take.
  void Take(std::vector<std::size_t>& started, std::vector<Resolved>& done);

 private:
  void PostLocked();
  std::mutex m_mutex;
  std::vector<std::size_t> m_started;
  std::vector<Resolved> m_done;
  bool m_posted = false;
  std::function<void()> m_post;
};

/// A resolver of jobs query lines reporting to an inbox, without message boxes: a
/// thousand queries' boxes would bury the window, and each row says why it failed.
struct BatchResolving {
  BatchResolving(const Settings& settings, int jobs);
  /// Ends the queries under way promptly and drops the waiting ones.
  ~BatchResolving();

  std::atomic<bool> Cancel{false};
  BatchInbox Inbox;
  std::unique_ptr<Resolver> Workers;
};

/// The rows of a text, already submitted (as jobs 0, 1, …) before their window is made.
struct BatchHeadStart {
  std::vector<std::u16string> Inputs;
  std::unique_ptr<BatchResolving> Resolving;
};

/// Starts resolving the links of text (as BatchWindow::AddText finds them) on jobs query
/// lines; no head start (Resolving null) for a text AddText would refuse.
BatchHeadStart StartBatch(const Settings& settings, std::u16string_view text, int jobs);

}  // namespace vessa
