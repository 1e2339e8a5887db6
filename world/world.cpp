#include "world/world.h"

#include <utility>

World::World(std::filesystem::path savesFolder, std::string name)
    : name_(std::move(name)), folder_(std::move(savesFolder) / name_) {}

World::~World() = default;

void World::Update(const double& elapsed) {
  (void)elapsed;  // no world systems yet
}
