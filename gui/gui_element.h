#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/style.h"

namespace GUI {

// Pixels, y downwards.
struct Rect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

class GuiElement;

// Types: 0 mousedown, 1 mouseup, 2 click, 3 hoverin, 4 hoverout, 5 scroll,
// 6 keyup, 7 keydown. Buttons: 0 none, 1 left, 2 middle, 3 right.
struct Event {
  std::shared_ptr<GuiElement> target;
  int type = 0;
  float x = 0, y = 0;
  int scrollDelta = 0;
  int button = 0;
  int key = 0;
  bool bubble = false;
};

using Listener = std::function<void(Event&)>;

// One element of an open interface tree: identity, text, rules declared in
// it, inline style, listeners, pseudo-classes and the boxes layout gives it.
// The parent is held weakly so a dropped document is released with its root.
class GuiElement {
 public:
  std::string text;
  std::string id;
  std::set<std::string> classes;  // each with its leading "."
  std::set<std::string> pseudoClasses;
  std::weak_ptr<GuiElement> parent;
  std::vector<std::shared_ptr<GuiElement>> children;
  Style ownStyle;
  std::map<int, std::vector<Listener>> listeners;
  std::map<std::string, Style> styleRules;
  bool dirty = false;
  int fontSize = 0;
  Rect slot;
  Rect borderBox;
  Rect paddingBox;
  Rect contentBox;
  Style computedStyle;

  std::shared_ptr<GuiElement> GetParent() const { return parent.lock(); }

  void AppendChild(std::shared_ptr<GuiElement> child);
  void AddClass(const std::string& name);
  void SetStyleRule(const std::string& selector, const Style& style);
  void AddEventListener(int type, Listener listener);
  void AddPseudoClass(const std::string& name);
  void RemovePseudoClass(const std::string& name);
  void SetID(std::string value) { id = std::move(value); }
  // Leaves the old parent's list (its first entry for this element) and
  // records the new parent, which may be null.
  void SetParent(const std::shared_ptr<GuiElement>& newParent);
  void SetSize(int width, int height);
  void SetStyle(const Style& style);
  void SetText(std::string value);
  void SetFontSize(int size) { fontSize = size; }
};

// Element trees are walked recursively (styles, layout, drawing, lookups):
// no tree grows deeper than this many levels, the root being level 1.
inline constexpr int kMaxElementDepth = 256;

// Why attaching `child` under `parent` is refused: it would put an element
// inside itself (a cycle) or make the tree deeper than kMaxElementDepth.
// Null when the attach is fine.
const char* AttachRefusal(const GuiElement& parent, const GuiElement& child);

// AppendChild on the parent, then SetParent on the child: a child already in
// that parent moves to the end. False, changing nothing, when AttachRefusal
// refuses.
bool Attach(const std::shared_ptr<GuiElement>& parent, const std::shared_ptr<GuiElement>& child);

// Depth first in document order, the element itself first; null when none.
std::shared_ptr<GuiElement> FindByID(const std::shared_ptr<GuiElement>& element, const std::string& id);

}  // namespace GUI
