// Reading a command's input text from a file or standard input.
#include "cli/InputText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/files/FileRead.h"
#include "platform/os/Pages.h"
#include "text/Utf.h"

namespace vessa::cli {

namespace {

std::size_t RoundUpToPages(std::size_t n) noexcept {
  const std::size_t page = PageSize();
  return (n + page - 1) / page * page;
}

// Room for one byte more than the bound, so that a larger input shows.
std::size_t MostCapacity() noexcept {
  return RoundUpToPages(kMaxInputBytes + 1);
}

// Where an input of unknown size (a pipe, a device) starts; it doubles from there.
constexpr std::size_t kFirstCapacity = std::size_t{1} << 20;

}  // namespace

InputBuffer::InputBuffer(InputBuffer&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      start_(std::exchange(other.start_, 0)),
      givenBack_(std::exchange(other.givenBack_, 0)) {}

InputBuffer::~InputBuffer() {
  if (base_) UnmapPages(base_, capacity_);
}

bool InputBuffer::Reserve(std::size_t capacity) noexcept {
  capacity = RoundUpToPages(capacity);
  void* p = base_ ? GrowPages(base_, capacity_, capacity) : MapPages(capacity);
  if (!p) return false;
  base_ = static_cast<char*>(p);
  capacity_ = capacity;
  return true;
}

void InputBuffer::GiveBack(std::size_t offset) noexcept {
  const std::size_t end = std::min(start_ + offset, size_) / PageSize() * PageSize();
  if (end <= givenBack_) return;
  DiscardPages(base_ + givenBack_, end - givenBack_);
  givenBack_ = end;
}

std::optional<InputBuffer> ReadInputBuffer(const char* path, std::string& error) {
  const bool fromStdin = !path || !std::strcmp(path, "-");
  std::string name = "standard input";
  if (!fromStdin) ((name = '\'') += path) += '\'';
  std::FILE* f = fromStdin ? stdin : OpenFileForReading(path);
  if (!f) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  InputBuffer buffer;
  const std::optional<std::uint64_t> fileSize = RegularFileSize(f);
  const bool regular = fileSize.has_value();
  bool tooLarge = regular && *fileSize > kMaxInputBytes;
  // A regular file's size and a byte to see its end, so that it is read without
  // growing; more as it grows (a file still written, a pipe).
  std::size_t capacity = regular ? static_cast<std::size_t>(*fileSize) + 1 : kFirstCapacity;
  bool failed = false;
  int saved = 0;
  while (!tooLarge) {
    if (buffer.size_ == buffer.capacity_) {
      if (!buffer.Reserve(std::min(std::max(capacity, 2 * buffer.capacity_), MostCapacity()))) {
        failed = true;
        saved = errno;
        break;
      }
    }
    const std::size_t want = buffer.capacity_ - buffer.size_;
    const std::size_t n = std::fread(buffer.base_ + buffer.size_, 1, want, f);
    buffer.size_ += n;
    tooLarge = buffer.size_ > kMaxInputBytes;
    if (n < want) break;  // the end, or a failure
  }
  if (!failed && std::ferror(f)) {
    failed = true;
    saved = errno;
  }
  if (!fromStdin) std::fclose(f);
  if (tooLarge) {
    error = name + " is larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB";
    return std::nullopt;
  }
  if (failed) {
    error = "cannot read " + name + ": " + std::strerror(saved);
    return std::nullopt;
  }
  if (buffer.Bytes().starts_with("\xEF\xBB\xBF")) buffer.start_ = 3;
  return buffer;
}

std::optional<std::u16string> ReadInputText(const char* path, std::string& error) {
  const std::optional<InputBuffer> buffer = ReadInputBuffer(path, error);
  if (!buffer) return std::nullopt;
  return ToUtf16(buffer->Bytes());
}

}  // namespace vessa::cli
