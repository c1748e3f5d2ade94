// The user's folders by the XDG base-directory rules.
#include "platform/files/UserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vessa {

namespace {

// A relative value of the variable is invalid by the base-directory rules and is ignored.
std::string UserPath(const char* variable, std::string_view underHome, std::string_view relative) {
  const char* xdg = std::getenv(variable);
  // An unset, empty or relative variable falls through to the home folder.
  if (xdg && *xdg == '/') return std::string(xdg) + "/" + std::string(relative);
  const char* home = std::getenv("HOME");
  // Without HOME the result starts with "./", which MakeUserFolders refuses because it is not
  // absolute.
  return std::string(home && *home ? home : ".") + "/" + std::string(underHome) + "/" + std::string(relative);
}

}  // namespace

std::string UserConfigPath(std::string_view relative) {
  return UserPath("XDG_CONFIG_HOME", ".config", relative);
}

std::string UserStatePath(std::string_view relative) {
  return UserPath("XDG_STATE_HOME", ".local/state", relative);
}

bool MakeUserFolders(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  if (path.empty() || path[0] != '/') {
    error = "the folder '" + path + "' is not an absolute path";
    return false;
  }
  std::error_code ec;
  fs::path sofar;
  for (const fs::path& part : fs::path(path)) {
    sofar /= part;
    // The root needs no creating, and a trailing slash yields an empty last part: "/a/b/" walks as
    // "/", "a", "b", "".
    if (part.empty() || part == "/") continue;
    // create_directory returns true only for a folder it has just made, so folders that already
    // existed keep their permissions. Parents come first because each call makes a single level.
    if (fs::create_directory(sofar, ec)) fs::permissions(sofar, fs::perms::owner_all, ec);
    if (ec) {
      error = "cannot create the folder " + sofar.string() + ": " + ec.message();
      return false;
    }
  }
  if (!fs::is_directory(path, ec)) {
    error = path + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace vessa
