// The demo service of `vessa --demo`, the stand-in service in a module of its own
// (vessa-demo.so), so that the window loads the stand-in's HTTP and TLS libraries only
// when the demo runs.
#pragma once

#include <memory>
#include <string>

namespace vessa::standin {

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

/// A running demo service; stopped when destroyed.
class DemoService {
 public:
  /// Opens the module and starts the service on 127.0.0.1 at a free port; null with the
  /// reason in `error` when either fails.
  static std::unique_ptr<DemoService> Start(std::string& error);
  ~DemoService();
  DemoService(const DemoService&) = delete;
  DemoService& operator=(const DemoService&) = delete;

  /// "host:port", the form of the API host setting.
  std::string HostPort() const;

 private:
  DemoService(const DemoTable* table, void* service) : m_table(table), m_service(service) {}
  const DemoTable* m_table;
  void* m_service;
};

}  // namespace vessa::standin

/// The module's one entry point.
extern "C" const vessa::standin::DemoTable* vessa_demo_table();
