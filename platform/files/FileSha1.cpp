// The SHA1s of growing files: pread in big blocks, OpenSSL's digest.
#include "platform/files/FileSha1.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vessa {

// One worker thread does all the reading, and m_files under m_mutex is what it shares with
// callers. Offer records how far a file is final and wakes the worker. Run picks a file with
// something left to do, releases the lock to read and digest at most one block, then locks again
// to publish progress in Now, which Of copies out. Generation ties a block to the path it was read
// for, so a result that arrives after a path change is dropped.
struct GrowingFileSha1s::File {
  // Set by Offer, under the lock.
  std::string Path;
  std::uint64_t Final = 0;
  bool Last = false;
  unsigned Generation = 0;
  State Now;
  // The thread's own.
  unsigned OpenGeneration = ~0u;
  int Fd = -1;
  EVP_MD_CTX* Digest = nullptr;

  ~File() {
    if (Fd >= 0) ::close(Fd);
    EVP_MD_CTX_free(Digest);
  }
};

namespace {

std::string Hex(const unsigned char* bytes, unsigned size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

// m_thread is the last member declared, so the mutex, the map and m_stop already exist when Run
// starts using them.
GrowingFileSha1s::GrowingFileSha1s() : m_thread([this] { Run(); }) {}

GrowingFileSha1s::~GrowingFileSha1s() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void GrowingFileSha1s::Offer(std::size_t id, const std::string& path, std::uint64_t finalBytes, bool last) {
  {
    std::lock_guard lock(m_mutex);
    std::unique_ptr<File>& f = m_files[id];
    if (!f) f = std::make_unique<File>();
    if (f->Path != path) {
      f->Path = path;
      f->Final = 0;
      f->Last = false;
      f->Now = State();
      ++f->Generation;
    }
    if (f->Now.Done) return;
    // The final length never shrinks for a path, even when a smaller value is offered later. Run
    // depends on this: Hashed stays at or below Final, so the unsigned f->Final - at cannot wrap.
    f->Final = std::max(f->Final, finalBytes);
    f->Last = f->Last || last;
  }
  m_wake.notify_all();
}

GrowingFileSha1s::State GrowingFileSha1s::Of(std::size_t id) const {
  std::lock_guard lock(m_mutex);
  auto it = m_files.find(id);
  return it == m_files.end() ? State() : it->second->Now;
}

void GrowingFileSha1s::Run() {
  std::vector<unsigned char> block(kBlock);
  std::size_t next = 0;  // files take turns, a block each
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    File* f = nullptr;
    // The first pass starts at next and the second at the beginning. With ids 1, 4 and 7 and 4
    // just served, next is 5, so 7 is tried before 1.
    for (int pass = 0; pass < 2 && !f; ++pass)
      for (auto it = m_files.lower_bound(pass == 0 ? next : 0); it != m_files.end(); ++it) {
        const File& c = *it->second;
        // The second condition admits a file whose bytes are all read but whose digest is not
        // taken, such as an empty file or one marked last afterwards. want is then 0 and the read
        // is skipped.
        if (!c.Now.Done && (c.Now.Hashed < c.Final || (c.Last && c.Now.Hashed == c.Final))) {
          f = it->second.get();
          next = it->first + 1;
          break;
        }
      }
    if (!f) {
      m_wake.wait(lock);
      continue;
    }
    const std::string path = f->Path;
    const unsigned generation = f->Generation;
    const std::uint64_t at = f->Now.Hashed;
    const std::uint64_t want = std::min<std::uint64_t>(f->Final - at, kBlock);
    // With 10 MiB final and 4 MiB blocks, the turn at 4 MiB ends at 8 and is not the last; the
    // turn at 8 MiB wants 2 and is.
    const bool last = f->Last && at + want == f->Final;
    lock.unlock();

    // Only this thread touches Fd and Digest; a File is never removed while it runs.
    std::string error;
    ssize_t got = 0;
    if (f->OpenGeneration != generation) {
      if (f->Fd >= 0) ::close(f->Fd);
      // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat below then
      // turns away whatever is not a regular file.
      f->Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      struct stat st {};
      if (f->Fd >= 0 && (::fstat(f->Fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(f->Fd);
        f->Fd = -1;
        errno = EINVAL;
      }
      if (f->Fd < 0) error = std::string("the file cannot be read: ") + std::strerror(errno);
      if (!f->Digest) f->Digest = EVP_MD_CTX_new();
      if (!f->Digest || EVP_DigestInit_ex(f->Digest, EVP_sha1(), nullptr) != 1) error = "no SHA1 digest";
      f->OpenGeneration = generation;
    }
    if (error.empty() && want > 0) {
      do got = ::pread(f->Fd, block.data(), want, static_cast<off_t>(at));
      while (got < 0 && errno == EINTR);
      if (got < 0)
        error = std::string("the file cannot be read: ") + std::strerror(errno);
      else if (got == 0)
        error = "the file ends after " + std::to_string(at) + " bytes";
      else if (EVP_DigestUpdate(f->Digest, block.data(), static_cast<std::size_t>(got)) != 1)
        error = "no SHA1 digest";
    }
    std::string sha1;
    // After a short read the digest stays open, and the next turn continues at at + got.
    if (error.empty() && last && static_cast<std::uint64_t>(got) == want) {
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned size = 0;
      if (EVP_DigestFinal_ex(f->Digest, digest, &size) == 1)
        sha1 = Hex(digest, size);
      else
        error = "no SHA1 digest";
    }

    lock.lock();
    if (f->Generation != generation) continue;  // a new path came meanwhile
    if (!error.empty()) {
      f->Now.Error = error;
      f->Now.Done = true;
    } else {
      f->Now.Hashed = at + static_cast<std::uint64_t>(got);
      if (!sha1.empty()) {
        f->Now.Sha1 = sha1;
        f->Now.Done = true;
      }
    }
  }
}

}  // namespace vessa
