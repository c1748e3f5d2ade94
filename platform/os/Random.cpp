// Random bytes through getrandom(2).
#include "platform/os/Random.h"

#include <sys/random.h>

#include <cerrno>

namespace vessa {

// Loops because getrandom may give fewer bytes than asked; an interrupted call is retried, and
// another error returns false with the buffer perhaps partly filled.
bool FillSystemRandom(void* out, std::size_t size) noexcept {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t got = getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace vessa
