// Modules: shared objects of Vessa that a program opens when it first needs them, so
// that their libraries are not loaded at its start.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

/// An opened module, or why it could not be opened.
struct OpenedModule {
  void* Handle = nullptr;  ///< null on failure; modules stay open for the whole run
  std::string Error;       ///< the path tried and the loader's message, for people
};

/// Opens the module NAME (e.g. "vessa-curl.so") from the folder of the running program
/// (the build tree), else from the installed module folder seen from that program; when
/// /proc cannot be read, from the installed folder fixed at build time. Never from a
/// path relative to the working directory.
OpenedModule OpenModule(std::string_view name);

/// The address of SYMBOL in an opened module, or null.
void* ModuleSymbol(void* handle, const char* symbol);

/// A module's table of functions: `const Table* ENTRY()`, whose first member is an int
/// that must equal VERSION.
struct ModuleTable {
  const void* Table = nullptr;  ///< null when the module is missing, broken or of another version
  std::string Error;            ///< why, for people
};

/// Opens the module NAME and takes the table ENTRY returns.
ModuleTable LoadModuleTable(std::string_view name, const char* entry, int version);

}  // namespace vessa
