// Ports on the loopback address for a server another program opens.
#pragma once

namespace vessa {

/// A TCP port on 127.0.0.1 that nobody listens on just now (bound once and let go), or
/// 0 when none could be had. Another process may take it before the caller's server
/// does: that start then fails and is tried on another port.
int FreeLoopbackPort();

/// Whether port on 127.0.0.1 can be bound just now.
bool LoopbackPortFree(int port);

}  // namespace vessa
