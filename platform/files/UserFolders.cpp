// The user's folders by the XDG base-directory rules.
#include "platform/files/UserFolders.h"

#include <cstdlib>

namespace vessa {

namespace {

// A relative value of the variable is invalid by the base-directory rules and is ignored.
std::string UserPath(const char* variable, std::string_view underHome, std::string_view relative) {
  const char* xdg = std::getenv(variable);
  if (xdg && *xdg == '/') return std::string(xdg) + "/" + std::string(relative);
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/" + std::string(underHome) + "/" + std::string(relative);
}

}  // namespace

std::string UserConfigPath(std::string_view relative) {
  return UserPath("XDG_CONFIG_HOME", ".config", relative);
}

std::string UserStatePath(std::string_view relative) {
  return UserPath("XDG_STATE_HOME", ".local/state", relative);
}

}  // namespace vessa
