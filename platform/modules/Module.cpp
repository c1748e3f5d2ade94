// Finding and opening the program's modules with dlopen.
#include "platform/modules/Module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#if !defined(VESSA_MODULES_FROM_BIN) || !defined(VESSA_MODULES_INSTALLED)
#error "VESSA_MODULES_FROM_BIN and VESSA_MODULES_INSTALLED come from the build"
#endif

namespace vessa {

namespace {

// RTLD_LOCAL keeps the module's symbols out of the lookup for other libraries, so they are reached
// through the handle. dlerror may return null, which must not go into a std::string.
OpenedModule Open(const std::string& path) {
  OpenedModule opened;
  // RTLD_NOW: a module that cannot be bound fails here, not at some later call.
  opened.Handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!opened.Handle) {
    const char* why = ::dlerror();
    opened.Error = why ? why : "cannot open " + path;
  }
  return opened;
}

}  // namespace

// The first readable candidate decides: if it exists but fails to load, its error is returned and
// the next folder is not tried.
OpenedModule OpenModule(std::string_view name) {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0 && self[0] == '/') {
    // readlink writes no terminating NUL, so the length comes from n. Cutting after the last slash
    // turns "/opt/x/bin/prog" into "/opt/x/bin/".
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    const std::string beside = dir + std::string(name);
    const std::string installed = dir + VESSA_MODULES_FROM_BIN "/" + std::string(name);
    for (const std::string& path : {beside, installed})
      if (::access(path.c_str(), R_OK) == 0) return Open(path);
    return {nullptr, std::string(name) + " is neither beside " + std::string(self, n) + " nor in " + dir +
                         VESSA_MODULES_FROM_BIN};
  }
  const std::string installed = VESSA_MODULES_INSTALLED "/" + std::string(name);
  if (::access(installed.c_str(), R_OK) == 0) return Open(installed);
  return {nullptr,
          "cannot read /proc/self/exe to find " + std::string(name) + ", and " + installed + " is not there"};
}

void* ModuleSymbol(void* handle, const char* symbol) {
  // glibc takes a null handle as a search through the whole program, so null is stopped here.
  return handle ? ::dlsym(handle, symbol) : nullptr;
}

// The table lies inside the module, so the module must stay loaded as long as the table is used;
// nothing here closes it.
ModuleTable LoadModuleTable(std::string_view name, const char* entry, int version) {
  const OpenedModule module = OpenModule(name);
  if (!module.Handle) return {nullptr, module.Error};
  using Entry = const void* (*)();
  const auto get = reinterpret_cast<Entry>(ModuleSymbol(module.Handle, entry));
  const void* table = get ? get() : nullptr;
  if (!table) return {nullptr, std::string(name) + " has no " + entry};
  // Relies on each table starting with an int version, the only part that can be read before the
  // layout is known to match.
  if (*static_cast<const int*>(table) != version)
    return {nullptr, std::string(name) + " is of another version"};
  return {table, {}};
}

}  // namespace vessa
