// The user's folders on Windows: the roaming application data for settings, the local
// one for kept state.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files/UserFolders.h"
#include "platform/os/WindowsText.h"

namespace vessa {

namespace {

// %variable%\relative, its slashes made backslashes; the working folder when unset.
std::string UserPath(const wchar_t* variable, std::string_view relative) {
  const wchar_t* folder = _wgetenv(variable);
  std::string path = folder && *folder ? windows::Utf8(folder) : std::string(".");
  path += '\\';
  for (const char c : relative) path += c == '/' ? '\\' : c;
  return path;
}

}  // namespace

std::string UserConfigPath(std::string_view relative) {
  return UserPath(L"APPDATA", relative);
}

std::string UserStatePath(std::string_view relative) {
  return UserPath(L"LOCALAPPDATA", relative);
}

// New folders take the access of the folder they are made in: under the user's profile,
// the user's own.
bool MakeUserFolders(const std::string& path, std::string& error) {
  const std::filesystem::path folder(windows::Wide(path));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec && std::filesystem::is_directory(folder, ec)) return true;
  error = ec ? "cannot create the folder " + path + ": " + ec.message() : path + " is not a folder";
  return false;
}

}  // namespace vessa
