/*
 * Edits an element tree and guards its shape. A link has two sides, the parent's list owning the
 * child and the child pointing back weakly, so joining two elements takes AppendChild and then
 * SetParent. Attach makes both calls once AttachRefusal has measured the levels above and below
 * the joint. Changes to children, classes, rules, style, size or text set the dirty flag on the
 * element they are called on; its ancestors are not told.
 */
#include "gui/gui_element.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace GUI {

void GuiElement::AppendChild(std::shared_ptr<GuiElement> child) {
  children.push_back(std::move(child));
  dirty = true;
}

// The name comes without its dot: "box" is stored as ".box".
void GuiElement::AddClass(const std::string& name) {
  classes.insert("." + name);
  dirty = true;
}

void GuiElement::SetStyleRule(const std::string& selector, const Style& style) {
  styleRules[selector] = style;
  dirty = true;
}

void GuiElement::AddEventListener(int type, Listener listener) { listeners[type].push_back(std::move(listener)); }

// A pseudo-class already present leaves the dirty flag as it was.
void GuiElement::AddPseudoClass(const std::string& name) {
  if (pseudoClasses.insert(name).second) dirty = true;
}

void GuiElement::RemovePseudoClass(const std::string& name) {
  if (pseudoClasses.erase(name) != 0) dirty = true;
}

// Unlinks the old side only; the new parent's list is not touched. When Attach moves a child
// within one parent, the list briefly holds it twice, and erasing the first entry keeps the one
// just appended.
void GuiElement::SetParent(const std::shared_ptr<GuiElement>& newParent) {
  dirty = true;
  if (std::shared_ptr<GuiElement> old = parent.lock()) {
    auto& siblings = old->children;
    auto found = std::find_if(siblings.begin(), siblings.end(),
                              [this](const std::shared_ptr<GuiElement>& entry) { return entry.get() == this; });
    if (found != siblings.end()) siblings.erase(found);
  }
  parent = newParent;
}

void GuiElement::SetSize(int width, int height) {
  slot.width = width;
  slot.height = height;
  dirty = true;
}

void GuiElement::SetStyle(const Style& style) {
  ownStyle.Merge(style);
  dirty = true;
}

void GuiElement::SetText(std::string value) {
  text = std::move(value);
  dirty = true;
}

namespace {

// Levels from the element up to its root, the element's own included; more
// than kMaxElementDepth counts as too deep. Meets `stop` when it lies on the way.
int LevelsToRoot(const GuiElement& element, const GuiElement& stop, bool& metStop) {
  int levels = 1;
  metStop = &element == &stop;
  for (auto at = element.GetParent(); at && !metStop && levels <= kMaxElementDepth; at = at->GetParent()) {
    ++levels;
    metStop = at.get() == &stop;
  }
  return levels;
}

// Levels of the subtree below and including the element, walked without
// recursion; stops counting past kMaxElementDepth.
int SubtreeLevels(const GuiElement& element) {
  int deepest = 0;
  std::vector<std::pair<const GuiElement*, int>> pending{{&element, 1}};
  while (!pending.empty()) {
    const auto [at, level] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, level);
    // Children past the limit are not visited, so the result is at most kMaxElementDepth + 1,
    // which is already enough for a refusal.
    if (level > kMaxElementDepth) continue;
    for (const auto& child : at->children) pending.emplace_back(child.get(), level + 1);
  }
  return deepest;
}

}  // namespace

const char* AttachRefusal(const GuiElement& parent, const GuiElement& child) {
  bool inside = false;
  const int above = LevelsToRoot(parent, child, inside);
  if (inside) return "an element cannot be attached inside itself";
  // Both counts include their own end of the joint: a parent on level 255 can take a leaf, 255 + 1
  // = 256, while one on level 256 cannot.
  if (above + SubtreeLevels(child) > kMaxElementDepth) return "the element tree would grow too deep";
  return nullptr;
}

bool Attach(const std::shared_ptr<GuiElement>& parent, const std::shared_ptr<GuiElement>& child) {
  if (AttachRefusal(*parent, *child) != nullptr) return false;
  parent->AppendChild(child);
  child->SetParent(parent);
  return true;
}

std::shared_ptr<GuiElement> FindByID(const std::shared_ptr<GuiElement>& element, const std::string& id) {
  if (!element) return nullptr;
  if (element->id == id) return element;
  // With duplicate ids the first in document order wins.
  for (const auto& child : element->children) {
    if (auto found = FindByID(child, id)) return found;
  }
  return nullptr;
}

}  // namespace GUI
