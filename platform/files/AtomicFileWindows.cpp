// The atomic writer over CreateFileW and MoveFileExW. Windows files have no POSIX mode:
// a new file takes its folder's permissions (a user's own folder keeps it to the user),
// and the options' mode is not applied. A link at the path is replaced by the file.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "platform/files/AtomicFile.h"
#include "platform/os/WindowsText.h"

namespace vessa {

namespace {

using windows::ErrnoOf;
using windows::Wide;

FileWriteResult Failed(const std::string& path, const std::string& what, DWORD error = ERROR_SUCCESS) {
  FileWriteResult r;
  r.Error = path + ": " + what;
  if (error != ERROR_SUCCESS) r.Error += std::string(": ") + std::strerror(ErrnoOf(error));
  return r;
}

// A new file beside target, created only when no file has the name, hidden from listings.
HANDLE CreateTemporary(const std::wstring& target, std::wstring& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long tag = GetTickCount() ^ (counter++ * 2654435761u);
    name = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(tag % 1000000u) +
           L".tmp";
    const HANDLE h =
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), piece, &n, nullptr)) return false;
    if (n == 0) return SetLastError(ERROR_WRITE_FAULT), false;
    bytes.remove_prefix(n);
  }
  return true;
}

}  // namespace

FileWriteResult WriteFileAtomically(const std::string& path, std::string_view bytes,
                                    const AtomicWriteOptions&) {
  if (path.empty()) return Failed(path, "no file name");
  const std::wstring target = Wide(path);
  if (target.empty()) return Failed(path, "cannot create a temporary file beside it", ERROR_INVALID_NAME);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Failed(path, "not a regular file, so it is not replaced");
  std::wstring temp;
  const HANDLE h = CreateTemporary(target, temp);
  if (h == INVALID_HANDLE_VALUE)
    return Failed(path, "cannot create a temporary file beside it", GetLastError());
  bool ok = WriteAll(h, bytes) && FlushFileBuffers(h);
  DWORD error = GetLastError();
  if (!CloseHandle(h) && ok) ok = false, error = GetLastError();
  if (ok) {
    // The hidden mark was for the temporary name only.
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      FileWriteResult r;
      r.Ok = true;
      r.WrittenPath = path;
      return r;
    }
    error = GetLastError();
    DeleteFileW(temp.c_str());
    return Failed(path, "cannot replace the file", error);
  }
  DeleteFileW(temp.c_str());
  return Failed(path, "cannot write", error);
}

}  // namespace vessa
