#include "gui/gui_system.h"

#include <cstdint>
#include <utility>

#include "core/event_bus.h"
#include "core/event_ids.h"

namespace GUI {

GuiSystem::GuiSystem(std::filesystem::path configPath, std::shared_ptr<platform::gfx::Device> device,
                     std::shared_ptr<platform::gfx::DeviceContext> context)
    : System(std::move(configPath)),
      device_(std::move(device)),
      context_(std::move(context)),
      self_(std::make_shared<GuiSystem*>(this)) {
  EventBus::AddListener<std::int32_t, std::int32_t>(
      event_id::OutputSize,
      [self = self_](std::int32_t width, std::int32_t height) {
        if (GuiSystem* gui = *self) {
          gui->screenWidth_ = width;
          gui->screenHeight_ = height;
        }
      },
      EventBus::worldGeneration.load(), true);
}

GuiSystem::~GuiSystem() { *self_ = nullptr; }

void GuiSystem::Update(const double& elapsed) {
  (void)elapsed;  // documents, input and drawing arrive with the GUI code
}

void GuiSystem::SetDevice(std::shared_ptr<platform::gfx::Device> device,
                          std::shared_ptr<platform::gfx::DeviceContext> context) {
  device_ = std::move(device);
  context_ = std::move(context);
}

}  // namespace GUI
