#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/system.h"
#include "platform/gfx/device.h"

namespace GUI {

// The game-level interface system ("GUI"). For now it keeps the device, the
// context and the output size; documents, layout, drawing and input dispatch
// arrive with the GUI code.
class GuiSystem : public System {
 public:
  // Reads "enabled" and "updatePeriod" from configPath and listens for the
  // output size (event 9) for the rest of its life.
  GuiSystem(std::filesystem::path configPath, std::shared_ptr<platform::gfx::Device> device,
            std::shared_ptr<platform::gfx::DeviceContext> context);
  ~GuiSystem() override;

  std::string GetName() override { return "GUI"; }
  void Update(const double& elapsed) override;

  // Hands over a rebuilt device after the previous one was lost.
  void SetDevice(std::shared_ptr<platform::gfx::Device> device,
                 std::shared_ptr<platform::gfx::DeviceContext> context);
  const std::shared_ptr<platform::gfx::Device>& GetDevice() const { return device_; }
  const std::shared_ptr<platform::gfx::DeviceContext>& GetContext() const { return context_; }

  int GetScreenWidth() const { return screenWidth_; }
  int GetScreenHeight() const { return screenHeight_; }

 private:
  std::shared_ptr<platform::gfx::Device> device_;
  std::shared_ptr<platform::gfx::DeviceContext> context_;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  // The size listener is persistent and can never be removed, so it reaches
  // this object through a slot that the destructor empties.
  std::shared_ptr<GuiSystem*> self_;
};

}  // namespace GUI
