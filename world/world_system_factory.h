#pragma once

#include <array>
#include <memory>
#include <string>

#include "world/world_system.h"

namespace world {

struct WorldSystemEntry {
  const char* registrationName;
  std::shared_ptr<WorldSystem> (*create)(const std::string& registrationName, World* world);
};

// The world systems in the order in which a World creates them.
extern const std::array<WorldSystemEntry, 17> kWorldSystemTable;

}  // namespace world
