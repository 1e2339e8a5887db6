#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/system.h"

// Keeps systems by name and in registration order; initialises them in name
// order and ticks them in registration order.
class SystemManager {
 public:
  // Registers system under name unless the name is taken (the first one
  // stays); ticked by UpdateAll in either case. A null system is ignored.
  template <class T>
  std::shared_ptr<T> AddSystem(const std::string& name, std::shared_ptr<T> system);

  // The system registered under name when it is a T; empty otherwise. A miss
  // leaves the registry unchanged.
  template <class T>
  std::shared_ptr<T> GetSystem(const std::string& name) const;

  void InitializeAll();
  void UpdateAll(const double& elapsed);

 protected:
  std::map<std::string, std::shared_ptr<System>> systems;
  std::vector<std::shared_ptr<System>> updateList;
};

template <class T>
std::shared_ptr<T> SystemManager::AddSystem(const std::string& name, std::shared_ptr<T> system) {
  if (!system) return system;
  systems.emplace(name, system);
  updateList.push_back(system);
  return system;
}

template <class T>
std::shared_ptr<T> SystemManager::GetSystem(const std::string& name) const {
  auto it = systems.find(name);
  if (it == systems.end()) return nullptr;
  return std::dynamic_pointer_cast<T>(it->second);
}
