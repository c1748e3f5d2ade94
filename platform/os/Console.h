// A command-line program's console: the width of its terminal and the interrupts (Ctrl+C,
// a polite kill) it ends its work on in order.
#pragma once

#include <cstddef>
#include <cstdio>

namespace vessa {

/// The columns of the terminal stream writes to; fallback when it is no terminal or does
/// not say.
std::size_t TerminalColumns(std::FILE* stream, std::size_t fallback = 80);

/// From now on SIGINT and SIGTERM only set a flag (Interrupted) and cut short a Pause.
void CatchInterrupts();
/// Whether an interrupt came since CatchInterrupts.
bool Interrupted();
/// Waits ms milliseconds, or less when an interrupt comes.
void Pause(int ms);

}  // namespace vessa
