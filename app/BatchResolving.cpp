// BatchResolving: the resolver, its inbox, and the head start of `vessa --batch FILE`.
#include "app/BatchResolving.h"

#include <utility>

#include "app/BatchWindow.h"
#include "workflow/LinkFinder.h"

namespace vessa {

void BatchInbox::Started(std::size_t job) {
  std::lock_guard lock(m_mutex);
  m_started.push_back(job);
  PostLocked();
}

void BatchInbox::Done(const Resolved& resolved) {
  std::lock_guard lock(m_mutex);
  m_done.push_back(resolved);
  PostLocked();
}

void BatchInbox::SetPoster(std::function<void()> post) {
  std::lock_guard lock(m_mutex);
  m_post = std::move(post);
  if (!m_started.empty() || !m_done.empty()) PostLocked();
}

void BatchInbox::Take(std::vector<std::size_t>& started, std::vector<Resolved>& done) {
  std::lock_guard lock(m_mutex);
  started.swap(m_started);
  done.swap(m_done);
  m_posted = false;
}

void BatchInbox::PostLocked() {
  // One post for whatever arrives meanwhile: a thousand quick replies cost the GUI
  // thread one pass, not a thousand events.
  if (m_posted || !m_post) return;
  m_posted = true;
  m_post();
}

BatchResolving::BatchResolving(const Settings& settings, int jobs) {
  mGetJson::QueryConfig query = QueryConfigFor(settings);
  query.Cancel = &Cancel;
  Resolver::Options options;
  options.Jobs = jobs;
  options.Ordered = false;
  options.Messages = nullptr;
  options.Started = [this](std::size_t job) { Inbox.Started(job); };
  options.Done = [this](const Resolved& resolved) { Inbox.Done(resolved); };
  Workers = std::make_unique<Resolver>(settings, std::move(query), std::move(options));
}

BatchResolving::~BatchResolving() {
  Cancel = true;
  Workers->CancelPending();
  Workers.reset();  // joins the workers before the inbox goes
}

BatchHeadStart StartBatch(const Settings& settings, std::u16string_view text, int jobs) {
  BatchHeadStart head;
  if (text.size() > BatchWindow::kMaxText) return head;
  head.Inputs =
      FindLinkTexts(text, settings.SharePrefix1, settings.SharePrefix2, {.Max = BatchWindow::kMaxRows});
  head.Resolving = std::make_unique<BatchResolving>(settings, jobs);
  for (const std::u16string& input : head.Inputs) head.Resolving->Workers->Submit(input);
  return head;
}

}  // namespace vessa
