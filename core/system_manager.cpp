#include "core/system_manager.h"

void SystemManager::InitializeAll() {
  for (const auto& [name, system] : systems) system->Initialize();
}

void SystemManager::UpdateAll(const double& elapsed) {
  // By index: a system may register another one while it is ticked.
  for (size_t i = 0; i < updateList.size(); ++i) {
    std::shared_ptr<System> system = updateList[i];
    system->Tick(elapsed);
  }
}
