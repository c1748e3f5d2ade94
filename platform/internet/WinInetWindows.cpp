// The HTTP layer on Windows: the real WinINet, with this layer's reply limit, whole-send
// deadline and cancel flag. A send and the reading of its body run on a worker thread
// while the caller waits on its own clock: a blocking WinINet call is not always ended
// by closing its handle from another thread (Wine's is not), and WinINet's own time-outs
// do not bound a body that trickles in.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/internet/WinInet.h"

namespace vessa {

namespace {

// What the worker of one send hands to the caller; shared, so a worker whose caller
// gave up on it can still finish and write into it.
struct Transfer {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;  // the caller stopped waiting: the worker stops reading
  DWORD sendError = 0;     // the send failed: no response
  DWORD pendingError = 0;  // the body broke off after the status
  std::string body;
};

struct Extensions {
  std::uint64_t replyLimit = 0;
  DWORD sendDeadline = 0;
  const std::atomic<bool>* cancel = nullptr;
  DWORD receiveTimeout = 0;  // as last set through this layer; 0: WinINet's default
};

struct Entry {
  Extensions ext;
  std::shared_ptr<Transfer> transfer;  // of the latest send
  std::size_t readPos = 0;
  DWORD brokenError = 0;  // the latest send was given up; the real handle is closed
};

std::mutex g_mutex;
std::unordered_map<HINTERNET, Entry> g_handles;

// WinINet under Wine reads what is left of a body when its request is closed, to keep
// the connection: from a server that never stops sending, for as long as it sends. Such
// a close runs on a thread of its own, and every close after it waits its turn there, so
// no handle is closed twice or after its parent, and none is reused while one is open.
struct Closer {
  std::mutex mutex;
  std::deque<HINTERNET> queue;
  bool running = false;
};
Closer g_closer;

// Queues the real close when it must not hold up the caller (mustDefer) or a queued one
// is still under way; false when the caller closes it now.
bool CloseInOrder(HINTERNET h, bool mustDefer) {
  std::lock_guard lock(g_closer.mutex);
  if (!mustDefer && !g_closer.running) return false;
  g_closer.queue.push_back(h);
  if (!g_closer.running) {
    g_closer.running = true;
    std::thread([] {
      for (;;) {
        HINTERNET next;
        {
          std::lock_guard lock(g_closer.mutex);
          if (g_closer.queue.empty()) {
            g_closer.running = false;
            return;
          }
          next = g_closer.queue.front();
          g_closer.queue.pop_front();
        }
        ::InternetCloseHandle(next);
      }
    }).detach();
  }
  return true;
}

BOOL Fail(DWORD error) {
  ::SetLastError(error);
  return FALSE;
}

HINTERNET Register(HINTERNET parent, HINTERNET h) {
  if (!h) return nullptr;
  const DWORD error = ::GetLastError();
  std::lock_guard lock(g_mutex);
  Entry entry;
  if (auto it = g_handles.find(parent); it != g_handles.end()) entry.ext = it->second.ext;
  g_handles[h] = std::move(entry);
  ::SetLastError(error);
  return h;
}

// WinINet under Wine reports a receive time-out as 12030; the layer's promise is 12002.
DWORD SendFailure(DWORD error, std::chrono::steady_clock::duration elapsed, DWORD receiveTimeout) {
  if (error == ERROR_INTERNET_CONNECTION_ABORTED && receiveTimeout &&
      elapsed >= std::chrono::milliseconds(receiveTimeout))
    return ERROR_INTERNET_TIMEOUT;
  return error;
}

void RunTransfer(HINTERNET request, std::string headers, std::string optional, Extensions ext,
                 const std::shared_ptr<Transfer>& t) {
  const auto started = std::chrono::steady_clock::now();
  DWORD sendError = 0, pendingError = 0;
  std::string body;
  if (!::HttpSendRequestA(request, headers.empty() ? nullptr : headers.c_str(),
                          static_cast<DWORD>(headers.size()), optional.empty() ? nullptr : optional.data(),
                          static_cast<DWORD>(optional.size()))) {
    sendError = SendFailure(::GetLastError(), std::chrono::steady_clock::now() - started, ext.receiveTimeout);
  } else {
    char chunk[16384];
    for (;;) {
      {
        std::lock_guard lock(t->mutex);
        if (t->abandoned) break;
      }
      DWORD got = 0;
      if (!::InternetReadFile(request, chunk, sizeof chunk, &got)) {
        pendingError =
            SendFailure(::GetLastError(), std::chrono::steady_clock::now() - started, ext.receiveTimeout);
        break;
      }
      if (got == 0) break;
      body.append(chunk, got);
      if (ext.replyLimit && body.size() > ext.replyLimit) {
        body.resize(ext.replyLimit);
        pendingError = ERROR_INTERNET_REPLY_TOO_LARGE;
        break;
      }
    }
  }
  std::lock_guard lock(t->mutex);
  t->sendError = sendError;
  t->pendingError = pendingError;
  t->body = std::move(body);
  t->finished = true;
  t->done.notify_all();
}

}  // namespace

HINTERNET InternetOpenA(const char* lpszAgent, DWORD dwAccessType, const char* lpszProxy,
                        const char* lpszProxyBypass, DWORD dwFlags) {
  return Register(nullptr, ::InternetOpenA(lpszAgent, dwAccessType, lpszProxy, lpszProxyBypass, dwFlags));
}

HINTERNET InternetConnectA(HINTERNET hInternet, const char* lpszServerName, INTERNET_PORT nServerPort,
                           const char* lpszUserName, const char* lpszPassword, DWORD dwService, DWORD dwFlags,
                           DWORD_PTR dwContext) {
  return Register(hInternet, ::InternetConnectA(hInternet, lpszServerName, nServerPort, lpszUserName,
                                                lpszPassword, dwService, dwFlags, dwContext));
}

HINTERNET HttpOpenRequestA(HINTERNET hConnect, const char* lpszVerb, const char* lpszObjectName,
                           const char* lpszVersion, const char* lpszReferrer, const char** lplpszAcceptTypes,
                           DWORD dwFlags, DWORD_PTR dwContext) {
  return Register(hConnect, ::HttpOpenRequestA(hConnect, lpszVerb, lpszObjectName, lpszVersion, lpszReferrer,
                                               lplpszAcceptTypes, dwFlags, dwContext));
}

BOOL HttpAddRequestHeadersA(HINTERNET hRequest, const char* lpszHeaders, DWORD dwHeadersLength,
                            DWORD dwModifiers) {
  return ::HttpAddRequestHeadersA(hRequest, lpszHeaders, dwHeadersLength, dwModifiers);
}

BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, const void* lpBuffer, DWORD dwBufferLength) {
  if (dwOption == INTERNET_OPTION_REPLY_LIMIT || dwOption == INTERNET_OPTION_SEND_DEADLINE ||
      dwOption == INTERNET_OPTION_CANCEL_FLAG) {
    std::lock_guard lock(g_mutex);
    auto it = g_handles.find(hInternet);
    if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    if (!lpBuffer) return Fail(ERROR_INVALID_PARAMETER);
    Extensions& e = it->second.ext;
    if (dwOption == INTERNET_OPTION_REPLY_LIMIT && dwBufferLength == sizeof(std::uint32_t)) {
      std::uint32_t value;
      std::memcpy(&value, lpBuffer, sizeof value);
      e.replyLimit = value;
    } else if (dwOption == INTERNET_OPTION_REPLY_LIMIT && dwBufferLength == sizeof(std::uint64_t)) {
      std::memcpy(&e.replyLimit, lpBuffer, sizeof e.replyLimit);
    } else if (dwOption == INTERNET_OPTION_SEND_DEADLINE && dwBufferLength == sizeof(DWORD)) {
      std::memcpy(&e.sendDeadline, lpBuffer, sizeof e.sendDeadline);
    } else if (dwOption == INTERNET_OPTION_CANCEL_FLAG && dwBufferLength == sizeof e.cancel) {
      std::memcpy(&e.cancel, lpBuffer, sizeof e.cancel);
    } else {
      return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
    }
    ::SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (!::InternetSetOptionA(hInternet, dwOption, const_cast<void*>(lpBuffer), dwBufferLength)) return FALSE;
  if (dwOption == INTERNET_OPTION_RECEIVE_TIMEOUT && dwBufferLength == sizeof(DWORD)) {
    std::lock_guard lock(g_mutex);
    if (auto it = g_handles.find(hInternet); it != g_handles.end())
      std::memcpy(&it->second.ext.receiveTimeout, lpBuffer, sizeof(DWORD));
  }
  return TRUE;
}

BOOL HttpSendRequestA(HINTERNET hRequest, const char* lpszHeaders, DWORD dwHeadersLength,
                      const void* lpOptional, DWORD dwOptionalLength) {
  Extensions ext;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_handles.find(hRequest);
    if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    if (it->second.brokenError) return Fail(it->second.brokenError);
    ext = it->second.ext;
    it->second.transfer.reset();
    it->second.readPos = 0;
  }
  if (ext.cancel && ext.cancel->load(std::memory_order_relaxed))
    return Fail(ERROR_INTERNET_OPERATION_CANCELLED);

  std::string headers;
  if (lpszHeaders)
    headers =
        dwHeadersLength == DWORD(-1) ? std::string(lpszHeaders) : std::string(lpszHeaders, dwHeadersLength);
  std::string optional(static_cast<const char*>(lpOptional), lpOptional ? dwOptionalLength : 0);
  auto t = std::make_shared<Transfer>();
  std::thread worker(RunTransfer, hRequest, std::move(headers), std::move(optional), ext, t);

  // Wait for the worker, looking at the cancel flag a few times a second.
  using Clock = std::chrono::steady_clock;
  const auto deadline = ext.sendDeadline ? Clock::now() + std::chrono::milliseconds(ext.sendDeadline)
                                         : Clock::time_point::max();
  DWORD giveUp = 0;
  {
    std::unique_lock lock(t->mutex);
    while (!t->finished) {
      if (ext.cancel && ext.cancel->load(std::memory_order_relaxed)) {
        giveUp = ERROR_INTERNET_OPERATION_CANCELLED;
        break;
      }
      if (Clock::now() >= deadline) {
        giveUp = ERROR_INTERNET_SEND_DEADLINE;
        break;
      }
      t->done.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
    }
    if (giveUp) t->abandoned = true;
  }
  if (!giveUp) {
    worker.join();
    std::lock_guard lock(g_mutex);
    auto it = g_handles.find(hRequest);
    if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    if (t->sendError) return Fail(t->sendError);
    it->second.transfer = std::move(t);
    ::SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  // The worker may stay blocked in WinINet for as long as its time-outs allow: it owns
  // what it uses, and the real handle is closed now (on Windows that ends the call).
  worker.detach();
  {
    std::lock_guard lock(g_mutex);
    if (auto it = g_handles.find(hRequest); it != g_handles.end()) it->second.brokenError = giveUp;
  }
  ::InternetCloseHandle(hRequest);
  return Fail(giveUp);
}

BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, void* lpBuffer, DWORD* lpdwBufferLength,
                    DWORD* lpdwIndex) {
  {
    std::lock_guard lock(g_mutex);
    auto it = g_handles.find(hRequest);
    if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    if (!it->second.transfer) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  }
  return ::HttpQueryInfoA(hRequest, dwInfoLevel, lpBuffer, lpdwBufferLength, lpdwIndex);
}

BOOL InternetReadFile(HINTERNET hFile, void* lpBuffer, DWORD dwNumberOfBytesToRead,
                      DWORD* lpdwNumberOfBytesRead) {
  std::lock_guard lock(g_mutex);
  auto it = g_handles.find(hFile);
  if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
  if (!lpdwNumberOfBytesRead || (!lpBuffer && dwNumberOfBytesToRead)) return Fail(ERROR_INVALID_PARAMETER);
  *lpdwNumberOfBytesRead = 0;
  Entry& e = it->second;
  if (!e.transfer) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  const std::string& body = e.transfer->body;
  const std::size_t n = std::min<std::size_t>(body.size() - e.readPos, dwNumberOfBytesToRead);
  if (n == 0 && e.transfer->pendingError && dwNumberOfBytesToRead) return Fail(e.transfer->pendingError);
  if (n) std::memcpy(lpBuffer, body.data() + e.readPos, n);
  e.readPos += n;
  *lpdwNumberOfBytesRead = static_cast<DWORD>(n);
  ::SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL InternetCloseHandle(HINTERNET hInternet) {
  DWORD broken = 0;
  bool bodyLeft = false;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_handles.find(hInternet);
    if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    broken = it->second.brokenError;
    const auto& t = it->second.transfer;
    bodyLeft = t && t->pendingError == ERROR_INTERNET_REPLY_TOO_LARGE;
    g_handles.erase(it);
  }
  if (broken) {  // closed already when its send was given up
    ::SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (CloseInOrder(hInternet, bodyLeft)) {
    ::SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  return ::InternetCloseHandle(hInternet);
}

std::size_t InternetOpenHandleCount() noexcept {
  std::lock_guard lock(g_mutex);
  return g_handles.size();
}

}  // namespace vessa
