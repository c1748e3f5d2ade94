// For the HttpPost sources only: a post under way, registered with its HttpCancel.
#pragma once

#include <algorithm>
#include <mutex>

#include "platform/internet/HttpPost.h"

namespace vessa {

// Registers what Cancel wakes for one post (a curl multi handle, a cancel flag) with its
// HttpCancel; Open() false when the post is cancelled already.
class HttpCancelScope {
 public:
  HttpCancelScope(HttpCancel* cancel, void* waiting) : m_cancel(cancel), m_waiting(waiting) {
    if (!m_cancel) return;
    std::lock_guard lock(m_cancel->m_mutex);
    m_open = !m_cancel->m_cancelled;
    if (m_open) m_cancel->m_waiting.push_back(m_waiting);
  }
  ~HttpCancelScope() {
    if (!m_cancel) return;
    std::lock_guard lock(m_cancel->m_mutex);
    std::erase(m_cancel->m_waiting, m_waiting);
  }
  HttpCancelScope(const HttpCancelScope&) = delete;
  HttpCancelScope& operator=(const HttpCancelScope&) = delete;
  bool Open() const { return m_open; }

 private:
  HttpCancel* m_cancel;
  void* m_waiting;
  bool m_open = true;
};

}  // namespace vessa
