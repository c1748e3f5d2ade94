// The demo module (vessa-demo.so): the stand-in service behind DemoTable.
#include "tools/DemoModule.h"

#include "tools/StandIn.h"

namespace {

using vessa::standin::Service;

// Puts a Service behind plain functions and an opaque handle: Start allocates a Running, HostPort
// reads it and Stop deletes it, so a handle must not be used after Stop.
struct Running {
  Service Demo;
  std::string HostPort;
};

void* Start(const char* host, int port) {
  auto running = std::make_unique<Running>();
  if (!running->Demo.Start(host, port)) return nullptr;
  // Kept as a member so that the pointer HostPort returns outlives the call.
  running->HostPort = running->Demo.HostPort();
  return running.release();
}

const char* HostPort(void* service) {
  return static_cast<Running*>(service)->HostPort.c_str();
}

void Stop(void* service) {
  delete static_cast<Running*>(service);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const vessa::standin::DemoTable* vessa_demo_table() {
  static const vessa::standin::DemoTable table{vessa::standin::kDemoTableVersion, &Start, &HostPort, &Stop};
  return &table;
}
