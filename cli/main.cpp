// vessa-cli: dispatches to its subcommands.
#include <cstdio>
#include <cstring>

namespace vessa::cli {
#define VESSA_COMMAND(word, fn) int fn(int argc, char** argv);
#include "Commands.inc"
#undef VESSA_COMMAND
}  // namespace vessa::cli

namespace {

struct Command {
  const char* word;
  int (*run)(int, char**);
};

constexpr Command kCommands[] = {
#define VESSA_COMMAND(word, fn) {word, &vessa::cli::fn},
#include "Commands.inc"
#undef VESSA_COMMAND
    {nullptr, nullptr},
};

int Usage(FILE* out) {
  std::fputs("usage: vessa-cli COMMAND [ARGS...]\ncommands:", out);
  for (const Command& c : kCommands)
    if (c.word) std::fprintf(out, " %s", c.word);
  std::fputs("\nrun 'vessa-cli COMMAND --help' for a command's options\n", out);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage(stdout);
    return 0;
  }
  for (const Command& c : kCommands)
    if (c.word && !std::strcmp(c.word, argv[1])) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "vessa-cli: unknown command '%s'\n", argv[1]);
  return Usage(stderr);
}
