/*
 * Loads an interface document from the assets folder and turns its XML nodes into a tree of
 * GuiElement objects. LoadDocument checks the name, reads the file and parses it; BuildElement
 * then recurses through the nodes, one call deep per level of nesting.
 */
#include "gui/document.h"

#include <sstream>
#include <stdexcept>

#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/file_names.h"
#include "core/file_read.h"
#include "gui/style.h"
#include "gui/white_space.h"

namespace GUI {

namespace {

void CheckDocumentName(const std::string& name) {
  if (!IsPathInsideFolder(name)) throw std::invalid_argument("document name must stay inside the assets folder: \"" + name + "\"");
}

}  // namespace

std::shared_ptr<GuiElement> BuildElement(const XmlParser& node) {
  auto element = std::make_shared<GuiElement>();
  if (auto id = node.attributes.find("id"); id != node.attributes.end()) element->id = id->second;
  if (auto classes = node.attributes.find("class"); classes != node.attributes.end()) {
    std::istringstream words(classes->second);
    for (std::string word; words >> word;) element->AddClass(word);
  }
  element->text = TrimWhiteSpace(node.text);
  for (const auto& child : node.children) {
    // A style node puts its rules on the parent element and makes no element of its own, so its
    // own children are not visited.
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
  // Must come before the join: with an absolute `name`, operator/ would drop assetsFolder
  // altogether.
  CheckDocumentName(name);
  const std::filesystem::path file = assetsFolder / name;
  std::string text;
  int error = 0;
  if (ReadWholeFile(file, text, &error) != ReadFileResult::kRead) {
    DebugLog("GUI document " + file.string() + " cannot be read (" + DescribeFileError(error) + "); it is left empty");
  }
  std::istringstream in(text);
  return BuildElement(XmlParser(in));
}

}  // namespace GUI
