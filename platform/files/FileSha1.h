// SHA1s of files that are still being written, each read in order from its start as far
// as its bytes are final, on a thread of its own. POSIX only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vessa {

class GrowingFileSha1s {
 public:
  GrowingFileSha1s();
  /// Stops the thread between two reads.
  ~GrowingFileSha1s();
  GrowingFileSha1s(const GrowingFileSha1s&) = delete;
  GrowingFileSha1s& operator=(const GrowingFileSha1s&) = delete;

  /// The bytes [0, finalBytes) of the file at path are final, for the file the caller
  /// calls id; last: finalBytes is its whole length, so its digest is taken once it is
  /// read. A new path for an id starts its file again from the start.
  void Offer(std::size_t id, const std::string& path, std::uint64_t finalBytes, bool last);

  struct State {
    std::uint64_t Hashed = 0;  ///< bytes read into the digest so far
    bool Done = false;         ///< Sha1 or Error is set
    std::string Sha1;          ///< 40 lowercase hex digits, once the last byte is read
    std::string Error;         ///< why the file could not be read to its end
  };
  State Of(std::size_t id) const;

  /// How much one read takes.
  static constexpr std::size_t kBlock = 4u << 20;

 private:
  struct File;
  void Run();

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::map<std::size_t, std::unique_ptr<File>> m_files;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace vessa
