#include "gui/gui_element.h"

#include <algorithm>

namespace GUI {

void GuiElement::AppendChild(std::shared_ptr<GuiElement> child) {
  children.push_back(std::move(child));
  dirty = true;
}

void GuiElement::AddClass(const std::string& name) {
  classes.insert("." + name);
  dirty = true;
}

void GuiElement::SetStyleRule(const std::string& selector, const Style& style) {
  styleRules[selector] = style;
  dirty = true;
}

void GuiElement::AddEventListener(int type, Listener listener) { listeners[type].push_back(std::move(listener)); }

void GuiElement::AddPseudoClass(const std::string& name) {
  if (pseudoClasses.insert(name).second) dirty = true;
}

void GuiElement::RemovePseudoClass(const std::string& name) {
  if (pseudoClasses.erase(name) != 0) dirty = true;
}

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

void Attach(const std::shared_ptr<GuiElement>& parent, const std::shared_ptr<GuiElement>& child) {
  parent->AppendChild(child);
  child->SetParent(parent);
}

std::shared_ptr<GuiElement> FindByID(const std::shared_ptr<GuiElement>& element, const std::string& id) {
  if (!element) return nullptr;
  if (element->id == id) return element;
  for (const auto& child : element->children) {
    if (auto found = FindByID(child, id)) return found;
  }
  return nullptr;
}

}  // namespace GUI
