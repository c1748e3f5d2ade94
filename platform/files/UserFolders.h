// The user's folders for settings and kept state, by the XDG base-directory rules.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

/// $XDG_CONFIG_HOME/relative, else ~/.config/relative.
std::string UserConfigPath(std::string_view relative);
/// $XDG_STATE_HOME/relative, else ~/.local/state/relative.
std::string UserStatePath(std::string_view relative);

/// Makes the folder at the absolute path and its missing parents, the new ones for the
/// user alone (mode 0700). False with error set when one cannot be made or the path
/// names something else than a folder.
bool MakeUserFolders(const std::string& path, std::string& error);

}  // namespace vessa
