// The demo service of `vessa --demo` in a module of its own (vessa-demo.so), so that the
// window loads the service's HTTP library only when the demo runs.
#pragma once

#include <memory>
#include <string>

namespace vessa::demo {

/// The module's table of functions.
struct DemoTable {
  int Version;
  /// A service serving on HOST and PORT (0: a free port), or null when it cannot bind.
  void* (*Start)(const char* host, int port);
  /// "host:port" of a started service, valid while it runs.
  const char* (*HostPort)(void* service);
  void (*Stop)(void* service);
};

/// Bump when a member of DemoTable is added, removed or retyped.
inline constexpr int kDemoTableVersion = 1;

/// A running demo service from the module; stopped when destroyed.
class DemoModule {
 public:
  /// Opens the module and starts the service on 127.0.0.1 at a free port; null with the
  /// reason in `error` when either fails.
  static std::unique_ptr<DemoModule> Start(std::string& error);
  ~DemoModule();
  DemoModule(const DemoModule&) = delete;
  DemoModule& operator=(const DemoModule&) = delete;

  /// "host:port", the form of the API host setting.
  std::string HostPort() const;

 private:
  DemoModule(const DemoTable* table, void* service) : m_table(table), m_service(service) {}
  const DemoTable* m_table;
  void* m_service;
};

}  // namespace vessa::demo

/// The module's one entry point: its table, typed as every entry point is, so that the
/// loader calls it through the type it was defined with.
extern "C" const void* vessa_demo_table();
