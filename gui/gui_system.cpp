/*
 * Drives the open element tree: each Update runs due timeouts, styles and lays out, handles input,
 * then styles and lays out again and draws. The first pass gives HitTest current boxes; the second
 * picks up what listeners and pseudo-classes changed. HandleInput turns mouse and key state into
 * events, which DispatchEvent hands to listeners and, when they bubble, up the parent chain. The
 * document, hovered and active elements are shared state that listeners may replace midway, so
 * local copies are held where the earlier value is still needed.
 */
#include "gui/gui_system.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "gui/document.h"
#include "gui/layout.h"
#include "gui/sprite_batch_canvas.h"
#include "gui/style_values.h"

namespace GUI {

GuiSystem::GuiSystem(std::filesystem::path configPath, std::shared_ptr<platform::gfx::Device> device,
                     std::shared_ptr<platform::gfx::DeviceContext> context)
    : System(std::move(configPath)),
      device_(std::move(device)),
      context_(std::move(context)),
      assets_(std::make_shared<AssetManagerGuiAssets>()),
      self_(std::make_shared<GuiSystem*>(this)) {
  MakeDrawingResources();
  EventBus::AddListener<std::int32_t, std::int32_t>(
      event_id::OutputSize,
      [self = self_](std::int32_t width, std::int32_t height) {
        // The slot is null once the destructor has run, and the event is then ignored. The size is
        // stored even with no document open, because Open copies it into the next one's slot.
        if (GuiSystem* gui = *self) {
          gui->screenWidth_ = width;
          gui->screenHeight_ = height;
          if (gui->document_) gui->document_->SetSize(width, height);
        }
      },
      EventBus::worldGeneration.load(), true);
}

GuiSystem::~GuiSystem() { *self_ = nullptr; }

void GuiSystem::MakeDrawingResources() {
  // The old canvas goes first, so without a device or context canvas_ stays null and Update skips
  // drawing.
  canvas_.reset();
  if (device_ && context_) canvas_ = std::make_unique<SpriteBatchCanvas>(device_, context_);
}

void GuiSystem::SetDevice(std::shared_ptr<platform::gfx::Device> device,
                          std::shared_ptr<platform::gfx::DeviceContext> context) {
  device_ = std::move(device);
  context_ = std::move(context);
  MakeDrawingResources();
}

// The canvas given here lasts until the next SetDevice, which replaces or drops it; the assets
// stay.
void GuiSystem::SetDrawing(std::unique_ptr<GuiCanvas> canvas, std::shared_ptr<GuiAssets> assets) {
  canvas_ = std::move(canvas);
  assets_ = std::move(assets);
}

void GuiSystem::Open(std::shared_ptr<GuiElement> element) {
  document_ = std::move(element);
  if (document_) {
    document_->slot.width = screenWidth_;
    document_->slot.height = screenHeight_;
  }
}

int GuiSystem::CreateTimeout(double delay, std::function<void()> callable) {
  // With 0 and 3 pending the next id is 4. Once the largest id has run or been cancelled it can be
  // handed out again, so an id is good only while its timeout is pending.
  const int id = timeouts_.empty() ? 0 : timeouts_.rbegin()->first + 1;
  timeouts_[id] = Timeout{std::move(callable), delay};
  return id;
}

void GuiSystem::CancelTimeout(int id) { timeouts_.erase(id); }

std::shared_ptr<GuiElement> GuiSystem::LoadDocument(const std::string& name) const {
  const std::filesystem::path folder =
      assetsFolder_.empty() ? AssetManager::Instance()->GetAssetsFolder() : assetsFolder_;
  return GUI::LoadDocument(folder, name);
}

std::shared_ptr<GuiElement> GuiSystem::FindByID(const std::shared_ptr<GuiElement>& element,
                                                const std::string& id) const {
  return GUI::FindByID(element, id);
}

// Returns the deepest hit along the first matching branch: children are tried in list order before
// the element itself. A child is reachable only inside its parent's border box. Right and bottom
// edges are excluded, so x = 10 with width 5 covers 10 up to but not including 15. The element
// must not be null.
std::shared_ptr<GuiElement> GuiSystem::HitTest(const std::shared_ptr<GuiElement>& element, float x, float y) const {
  const Rect& b = element->borderBox;
  if (x < static_cast<float>(b.x) || x >= static_cast<float>(b.x + b.width) || y < static_cast<float>(b.y) ||
      y >= static_cast<float>(b.y + b.height)) {
    return nullptr;
  }
  for (const auto& child : element->children) {
    if (auto hit = HitTest(child, x, y)) return hit;
  }
  return element;
}

// Bubbling is decided after the listeners have run, so one that clears event.bubble stops the
// event here. The parent is read before them, so the event still reaches it if a listener moves
// the element elsewhere.
void GuiSystem::DispatchEvent(GuiElement& element, Event& event) {
  // Keeps the element alive should a listener detach it.
  std::shared_ptr<GuiElement> parent = element.GetParent();
  auto found = element.listeners.find(event.type);
  if (found != element.listeners.end()) {
    // A listener may add listeners to this element; run the ones present now.
    const std::vector<Listener> listeners = found->second;
    for (const Listener& listener : listeners) listener(event);
  }
  if (event.bubble && parent) DispatchEvent(*parent, event);
}

void GuiSystem::HandleMouseButton(const std::shared_ptr<GuiElement>& hit, const Event& eventTemplate, int button,
                                  platform::MouseButtonStateTracker::ButtonState state) {
  using Tracker = platform::MouseButtonStateTracker;
  if (state == Tracker::PRESSED) {
    if (hit) {
      Event down = eventTemplate;
      down.type = 0;
      down.button = button;
      DispatchEvent(*hit, down);
    }
    // Set after the dispatch, so this overrides an active element chosen by a mousedown listener.
    // A press over nothing clears it.
    active_ = hit;
  } else if (state == Tracker::RELEASED) {
    // Cleared before mouseup and click go out, so an element that their listeners make active is
    // kept. A click needs press and release on the same element; a release over nothing just ends
    // the press.
    std::shared_ptr<GuiElement> previous = std::move(active_);
    active_.reset();
    if (!hit) return;
    Event up = eventTemplate;
    up.type = 1;
    up.button = button;
    DispatchEvent(*hit, up);
    if (hit == previous) {
      Event click = eventTemplate;
      click.type = 2;
      DispatchEvent(*hit, click);
    }
  }
}

// Counts every timeout down first and calls afterwards, since callables may add or cancel timeouts
// and so change the map. With 0.5 remaining and 0.2 elapsed per update, the third update is the
// one that fires.
void GuiSystem::RunTimeouts(double elapsed) {
  std::vector<int> due;
  for (auto& [id, timeout] : timeouts_) {
    timeout.remaining -= elapsed;
    if (timeout.remaining <= 0) due.push_back(id);
  }
  for (int id : due) {
    auto found = timeouts_.find(id);
    if (found == timeouts_.end()) continue;  // cancelled by an earlier callable
    // Moved out and erased before the call, so the callable no longer finds itself pending.
    std::function<void()> callable = std::move(found->second.callable);
    timeouts_.erase(found);
    callable();
  }
}

void GuiSystem::HandleInput() {
  // Without an absolute mouse position nothing is dispatched, key events included.
  if (!input_.mouse || input_.mouse->positionMode != platform::Mouse::Mode::Absolute) return;
  const float x = static_cast<float>(input_.mouse->x);
  const float y = static_cast<float>(input_.mouse->y);
  std::shared_ptr<GuiElement> hit = HitTest(document_, x, y);
  const std::shared_ptr<GuiElement> previousHovered = hovered_;
  const std::shared_ptr<GuiElement> previousActive = active_;

  if (hit && input_.mouse->scrollWheelValue != 0) {
    Event scroll{hit, 5, x, y, input_.mouse->scrollWheelValue, 0, 0, true};
    DispatchEvent(*hit, scroll);
    if (input_.resetScrollWheel) input_.resetScrollWheel();
  }

  if (hit != hovered_) {
    if (hovered_) {
      Event out{hit, 4, x, y, 0, 0, 0, false};
      DispatchEvent(*hovered_, out);
    }
    // Changed between the two events, so hoverout listeners still read the old hovered element and
    // hoverin listeners the new one.
    hovered_ = hit;
    if (hit) {
      Event in{hit, 3, x, y, 0, 0, 0, false};
      DispatchEvent(*hit, in);
    }
  }

  if (input_.keys) {
    for (int key = 0; key <= 254; ++key) {
      int type = -1;
      if (input_.keys->IsKeyPressed(key)) type = 7;
      else if (input_.keys->IsKeyReleased(key)) type = 6;
      if (type < 0) continue;
      // Looked up again for each key, as a listener may change the active element. Buttons are
      // handled later, so a key pressed together with a click goes to the element that was active
      // before it.
      std::shared_ptr<GuiElement> target = active_ ? active_ : document_;
      if (!target) break;
      Event keyEvent{target, type, x, y, 0, 0, key, true};
      DispatchEvent(*target, keyEvent);
    }
  }

  if (input_.buttons) {
    const Event eventTemplate{hit, 0, x, y, 0, 0, 0, true};
    HandleMouseButton(hit, eventTemplate, 1, input_.buttons->leftButton);
    HandleMouseButton(hit, eventTemplate, 2, input_.buttons->middleButton);
    HandleMouseButton(hit, eventTemplate, 3, input_.buttons->rightButton);
  }

  // Compared with the values from the start, so only the net change of this update moves the
  // pseudo-classes.
  if (hovered_ != previousHovered) {
    if (hovered_) hovered_->AddPseudoClass("hover");
    if (previousHovered) previousHovered->RemovePseudoClass("hover");
  }
  if (active_ != previousActive) {
    if (active_) active_->AddPseudoClass("active");
    if (previousActive) previousActive->RemovePseudoClass("active");
  }
}

void GuiSystem::Update(const double& elapsed) {
  // Runs even with no document, so a callable can open the first one.
  RunTimeouts(elapsed);
  if (!document_) return;
  // A listener may open another document; this update finishes the one it began with.
  std::shared_ptr<GuiElement> document = document_;
  // Input is hit-tested against the document as it will be drawn: one
  // opened or resized since the last frame is laid out first, so a click
  // that waited for it lands on what it was meant for.
  if (ComputeStyles(*document)) LayoutElement(*document);
  HandleInput();
  if (!document_) return;
  // Read again because a listener may have opened another document: the one open now is styled,
  // laid out and drawn.
  document = document_;
  if (ComputeStyles(*document)) LayoutElement(*document);
  if (canvas_ && assets_) {
    GuiDrawing drawing(*canvas_, *assets_, spriteAtlases_);
    drawing.Render(*document);
  }
}

std::shared_ptr<platform::gfx::SpriteFont> GuiSystem::GetFont(const std::string& family, int size) {
  return assets_ ? assets_->GetFont(FontFamily(family), size) : nullptr;
}

}  // namespace GUI
