// The download engine of the settings.
#include "workflow/Downloads.h"

#include "platform/files/UserFolders.h"
#include "text/Utf.h"

namespace vessa {

// Turns the settings into a download engine: a configured download manager is reached by its URL
// and secret, and otherwise the options of a managed aria2 are put together from the download
// folder and the state folder.
std::string DownloadFolderOf(const Settings& settings) {
  return settings.DownloadFolder.empty() ? DefaultDownloadFolder() : ToUtf8(settings.DownloadFolder);
}

ManagedAria2Options ManagedAria2For(const Settings& settings, const std::string& sessionName) {
  ManagedAria2Options o;
  o.DownloadDir = DownloadFolderOf(settings);
  const std::string state = UserStatePath("vessa");
  if (!sessionName.empty()) o.SessionFile = state + "/" + sessionName;
  std::string error;  // an empty ConfDir makes the start fail with its own message
  o.ConfDir = PrivateFolder(state + "/run", error);
  return o;
}

std::shared_ptr<Aria2Engine> MakeAria2Engine(const Settings& settings, const std::string& sessionName) {
  // The download folder and sessionName play no part in this branch; they only shape the managed
  // aria2.
  if (settings.DownloadManager.Configured())
    return std::make_shared<Aria2Engine>(
        Aria2Endpoint{settings.DownloadManager.Url(), settings.DownloadManager.Secret});
  return std::make_shared<Aria2Engine>(ManagedAria2For(settings, sessionName));
}

}  // namespace vessa
