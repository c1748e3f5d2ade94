// The download engine the settings give: the configured download manager, or a managed
// aria2 saving into the download folder with its session in the state folder.
#pragma once

#include <memory>
#include <string>

#include "adapters/aria2/ManagedAria2.h"
#include "workflow/Settings.h"

namespace vessa {

/// The settings' downloadFolder, else the user's (DefaultDownloadFolder).
std::string DownloadFolderOf(const Settings& settings);

/// A managed aria2 for the settings: the download folder, the session file sessionName in
/// UserStatePath("vessa") (none when empty), the conf file in a private folder
/// ($XDG_RUNTIME_DIR, else "run" in the state folder).
ManagedAria2Options ManagedAria2For(const Settings& settings,
                                    const std::string& sessionName = "aria2.session");

/// The configured downloadManager when there is one, else a managed aria2 (ManagedAria2For).
std::shared_ptr<Aria2Engine> MakeAria2Engine(const Settings& settings,
                                             const std::string& sessionName = "aria2.session");

}  // namespace vessa
