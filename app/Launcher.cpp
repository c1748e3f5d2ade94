// vessa: opens the window module (vessa-window.so, with Qt and the rest of the program)
// and runs it. The program itself links no Qt, so the libraries of the modules opened
// later (libcurl's on the first query) bind against a short global scope, not against
// Qt's four dozen libraries, which stay local to the window module.
#include <cstdio>

#include "platform/modules/Module.h"

int main(int argc, char** argv) {
  const vessa::OpenedModule window = vessa::OpenModule("vessa-window.so");
  using Main = int (*)(int, char**);
  const auto run = reinterpret_cast<Main>(vessa::ModuleSymbol(window.Handle, "vessa_window_main"));
  if (!run) {
    std::fprintf(stderr, "vessa: %s\n",
                 window.Handle ? "vessa-window.so has no vessa_window_main" : window.Error.c_str());
    return 1;
  }
  return run(argc, argv);
}
