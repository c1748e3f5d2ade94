// The user's folders for settings and kept state, by the XDG base-directory rules.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

/// $XDG_CONFIG_HOME/relative, else ~/.config/relative.
std::string UserConfigPath(std::string_view relative);
/// $XDG_STATE_HOME/relative, else ~/.local/state/relative.
std::string UserStatePath(std::string_view relative);

}  // namespace vessa
