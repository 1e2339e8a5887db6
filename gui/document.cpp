#include "gui/document.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "gui/style.h"

namespace GUI {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// A relative path that does not climb out of its folder.
void CheckDocumentName(const std::string& name) {
  const std::filesystem::path path(name);
  bool bad = name.empty() || name.find('\0') != std::string::npos || path.is_absolute() || path.has_root_path();
  for (const auto& part : path) bad = bad || part == "..";
  if (bad) throw std::invalid_argument("document name must stay inside the assets folder: \"" + name + "\"");
}

}  // namespace

std::shared_ptr<GuiElement> BuildElement(const XmlParser& node) {
  auto element = std::make_shared<GuiElement>();
  if (auto id = node.attributes.find("id"); id != node.attributes.end()) element->id = id->second;
  if (auto classes = node.attributes.find("class"); classes != node.attributes.end()) {
    std::istringstream words(classes->second);
    for (std::string word; words >> word;) element->AddClass(word);
  }
  element->text = Trim(node.text);
  for (const auto& child : node.children) {
    if (child->name == "style") {
      for (const auto& [selector, declarations] : ParseStyleSheet(child->text)) {
        element->SetStyleRule(selector, Style::FromDeclarations(declarations));
      }
      continue;
    }
    Attach(element, BuildElement(*child));
  }
  return element;
}

std::shared_ptr<GuiElement> LoadDocument(const std::filesystem::path& assetsFolder, const std::string& name) {
  CheckDocumentName(name);
  std::ifstream in(assetsFolder / name);
  return BuildElement(XmlParser(in));
}

}  // namespace GUI
