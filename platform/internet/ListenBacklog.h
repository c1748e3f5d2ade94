// Widening the backlog of a listening socket that a library opened.
#pragma once

namespace vessa {

/// Gives the socket of this process that listens on port the system's largest backlog.
/// The socket is found among the process's descriptors by its port, for a library that
/// does not show it.
void WidenListenBacklog(int port);

}  // namespace vessa
