#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/system.h"
#include "gui/gui_canvas.h"
#include "gui/gui_drawing.h"
#include "gui/gui_element.h"
#include "platform/gfx/device.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

namespace GUI {

// The input the game refreshes every frame; the GUI reads it and only ever
// resets the wheel. Null pointers mean no input.
struct GuiInput {
  const platform::Mouse::State* mouse = nullptr;
  const platform::MouseButtonStateTracker* buttons = nullptr;
  const platform::KeyboardStateTracker* keys = nullptr;
  std::function<void()> resetScrollWheel;
};

// The game-level interface system ("GUI"): the open document, the hovered
// and active elements, script timeouts and the drawing resources. Each
// update runs due timeouts, dispatches input events with bubbling, moves the
// "hover" and "active" pseudo-classes, restyles, lays out on change and draws.
class GuiSystem : public System {
 public:
  // Reads "enabled" and "updatePeriod" from configPath, makes the sprite-batch
  // canvas when a device is given and listens for the output size (event 9).
  GuiSystem(std::filesystem::path configPath, std::shared_ptr<platform::gfx::Device> device,
            std::shared_ptr<platform::gfx::DeviceContext> context);
  ~GuiSystem() override;

  std::string GetName() override { return "GUI"; }
  void Update(const double& elapsed) override;

  // Hands over a rebuilt device after the previous one was lost; the drawing
  // resources are made again on it.
  void SetDevice(std::shared_ptr<platform::gfx::Device> device,
                 std::shared_ptr<platform::gfx::DeviceContext> context);
  const std::shared_ptr<platform::gfx::Device>& GetDevice() const { return device_; }
  const std::shared_ptr<platform::gfx::DeviceContext>& GetContext() const { return context_; }
  // Replaces where frames are drawn and where textures and fonts come from.
  void SetDrawing(std::unique_ptr<GuiCanvas> canvas, std::shared_ptr<GuiAssets> assets);
  void SetInput(GuiInput input) { input_ = std::move(input); }
  // Documents come from this folder instead of the asset manager's (tests).
  void SetAssetsFolder(std::filesystem::path folder) { assetsFolder_ = std::move(folder); }

  int GetScreenWidth() const { return screenWidth_; }
  int GetScreenHeight() const { return screenHeight_; }

  // The element becomes the document; its slot gets the screen size.
  void Open(std::shared_ptr<GuiElement> element);
  const std::shared_ptr<GuiElement>& GetDocument() const { return document_; }
  const std::shared_ptr<GuiElement>& GetActiveElement() const { return active_; }
  const std::shared_ptr<GuiElement>& GetHoveredElement() const { return hovered_; }
  void SetActiveElement(std::shared_ptr<GuiElement> element) { active_ = std::move(element); }

  // Id 0 when nothing is pending, else the largest pending id + 1.
  int CreateTimeout(double delay, std::function<void()> callable);
  void CancelTimeout(int id);
  std::size_t PendingTimeouts() const { return timeouts_.size(); }

  // Throws std::invalid_argument for a name that leaves the assets folder.
  std::shared_ptr<GuiElement> LoadDocument(const std::string& name) const;
  std::shared_ptr<GuiElement> FindByID(const std::shared_ptr<GuiElement>& element, const std::string& id) const;
  std::shared_ptr<GuiElement> HitTest(const std::shared_ptr<GuiElement>& element, float x, float y) const;
  void DispatchEvent(GuiElement& element, Event& event);
  void HandleMouseButton(const std::shared_ptr<GuiElement>& hit, const Event& eventTemplate, int button,
                         platform::MouseButtonStateTracker::ButtonState state);
  // The font drawn for a "font" value ("Impact" when empty) at `size`; null when none loads.
  std::shared_ptr<platform::gfx::SpriteFont> GetFont(const std::string& family, int size);

 private:
  struct Timeout {
    std::function<void()> callable;
    double remaining = 0;
  };

  void RunTimeouts(double elapsed);
  void HandleInput();
  void MakeDrawingResources();

  SpriteAtlases spriteAtlases_;
  std::shared_ptr<GuiElement> document_;
  std::shared_ptr<GuiElement> hovered_;
  std::shared_ptr<GuiElement> active_;
  std::map<int, Timeout> timeouts_;
  std::shared_ptr<platform::gfx::Device> device_;
  std::shared_ptr<platform::gfx::DeviceContext> context_;
  std::unique_ptr<GuiCanvas> canvas_;
  std::shared_ptr<GuiAssets> assets_;
  GuiInput input_;
  std::filesystem::path assetsFolder_;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  // The size listener is persistent and can never be removed, so it reaches
  // this object through a slot that the destructor empties.
  std::shared_ptr<GuiSystem*> self_;
};

}  // namespace GUI
