// Starting the demo service from its module.
#include "platform/modules/Module.h"
#include "tools/DemoModule.h"

namespace vessa::standin {

// Loads the module's function table, starts a service through it and wraps the handle in a
// DemoService, whose destructor stops that service.
std::unique_ptr<DemoService> DemoService::Start(std::string& error) {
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
  return std::unique_ptr<DemoService>(new DemoService(table, service));
}

DemoService::~DemoService() {
  m_table->Stop(m_service);
}

std::string DemoService::HostPort() const {
  return m_table->HostPort(m_service);
}

}  // namespace vessa::standin
