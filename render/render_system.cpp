#include "render/render_system.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "platform/gfx/device.h"

namespace world {

RenderSystem::RenderSystem(std::string registrationName, World* world,
                           std::shared_ptr<platform::gfx::Device> graphicsDevice,
                           std::shared_ptr<platform::gfx::DeviceContext> deviceContext)
    : WorldSystem(std::move(registrationName), world),
      device(std::move(graphicsDevice)),
      context(std::move(deviceContext)) {
  // A minimised window reports 0; the projection needs a positive size.
  EventBus::AddListener<std::int32_t, std::int32_t>(
      event_id::OutputSize,
      [target = output](std::int32_t width, std::int32_t height) {
        std::lock_guard lock(target->mutex);
        target->width = std::max(width, 1);
        target->height = std::max(height, 1);
      },
      EventBus::worldGeneration.load(), false);
  EventBus::Raise<>(event_id::RenderSystemCreated);
}

// Filled in by its own subsystem.
void RenderSystem::UpdateRegions(const double& , const RegionSet&) {}

int RenderSystem::GetOutputWidth() const {
  std::lock_guard lock(output->mutex);
  return output->width;
}

int RenderSystem::GetOutputHeight() const {
  std::lock_guard lock(output->mutex);
  return output->height;
}

float RenderSystem::GetAspectRatio() const {
  std::lock_guard lock(output->mutex);
  return static_cast<float>(output->width) / static_cast<float>(output->height);
}

}  // namespace world
