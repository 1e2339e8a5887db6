#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "world/world_system.h"

namespace platform::gfx {
class Device;
class DeviceContext;
}  // namespace platform::gfx

namespace world {

// Draws the loaded regions; registered as "RenderSystem" when a world is
// loaded and ticked after the world systems. Follows the output size
// (event 9) and announces itself (event 34) once constructed.
class RenderSystem : public WorldSystem {
 public:
  RenderSystem(std::string registrationName, World* world, std::shared_ptr<platform::gfx::Device> device,
               std::shared_ptr<platform::gfx::DeviceContext> context);

  std::string GetName() override { return "Render"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // The last output size, each at least 1; 1 x 1 before the first.
  int GetOutputWidth() const;
  int GetOutputHeight() const;
  float GetAspectRatio() const;

 private:
  // Shared with the size listener, which outlives the system.
  struct Output {
    mutable std::mutex mutex;
    int width = 1;
    int height = 1;
  };

  std::shared_ptr<platform::gfx::Device> device;
  std::shared_ptr<platform::gfx::DeviceContext> context;
  std::shared_ptr<Output> output = std::make_shared<Output>();
};

}  // namespace world
