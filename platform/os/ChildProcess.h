// Other programs run as children of this one: found on PATH, started in a process group
// of their own, asked to end, killed, and waited for with a deadline.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vessa {

/// The absolute path of an executable program found on PATH, or name as it is when it
/// holds a '/' and may be run; empty when there is none. Folders of PATH that are not
/// absolute are skipped, so nothing runs from the working folder by chance.
std::string FindProgram(const std::string& name);

/// A child started: its process id, or 0 with Error set (the system's reason).
struct ChildStart {
  long Id = 0;
  std::string Error;
};

/// Starts the program at path with args (args[0], the program's name, first) in a
/// process group of its own, so a Ctrl+C on the terminal reaches only this program, which
/// then ends the child itself. Its standard streams go to the null device; it starts with
/// every signal at its default and none blocked.
ChildStart StartChild(const std::string& path, const std::vector<std::string>& args);

/// Whether the child has ended (it is reaped then); false while it runs.
bool ChildEnded(long id);

/// Waits up to deadline for the child to end; whether it did.
bool WaitChild(long id, std::chrono::milliseconds deadline);

/// Asks the child to end (SIGTERM, its orderly end) and waits up to deadline; one that
/// is still there then is killed and waited for up to deadline again. Whether it ended
/// when asked.
bool EndChild(long id, std::chrono::milliseconds deadline);

/// EndChild without waiting: the child is asked to end now, and a thread of its own waits
/// for it (and kills it after deadline). When this process ends first, the child ends by
/// itself on the signal and the system reaps it.
void EndChildLater(long id, std::chrono::milliseconds deadline);

/// Kills the child at once (SIGKILL), without waiting.
void KillChild(long id);

}  // namespace vessa
