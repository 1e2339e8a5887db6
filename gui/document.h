#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "gui/gui_element.h"
#include "gui/xml_parser.h"

namespace GUI {

// The element tree of a read node: id, classes, trimmed text, the rules of
// "style" children and the other children built the same way.
std::shared_ptr<GuiElement> BuildElement(const XmlParser& node);

// Reads `name` (a relative path with its extension) below `assetsFolder`
// again on every call. A missing file gives an empty root. Throws
// std::invalid_argument for a name that would leave the folder.
std::shared_ptr<GuiElement> LoadDocument(const std::filesystem::path& assetsFolder, const std::string& name);

}  // namespace GUI
