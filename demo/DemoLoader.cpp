// Starting the demo service from its module.
#include "demo/DemoModule.h"
#include "platform/modules/Module.h"

namespace vessa::demo {

// Loads the module's function table and keeps it beside the opaque service pointer, so that
// stopping and the address lookup go back through the module that created the service.
std::unique_ptr<DemoModule> DemoModule::Start(std::string& error) {
  const ModuleTable loaded = LoadModuleTable("vessa-demo.so", "vessa_demo_table", kDemoTableVersion);
  if (!loaded.Table) {
    error = loaded.Error;
    return nullptr;
  }
  const auto* table = static_cast<const DemoTable*>(loaded.Table);
  void* service = table->Start("127.0.0.1", 0);
  if (!service) {
    error = "the demo service could not be started";
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<DemoModule>(new DemoModule(table, service));
}

DemoModule::~DemoModule() {
  m_table->Stop(m_service);
}

std::string DemoModule::HostPort() const {
  return m_table->HostPort(m_service);
}

}  // namespace vessa::demo
