// GUI documents and the style sheets inside them: any bytes must give some
// tree, and every style value reader must cope with what the sheet holds.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "gui/document.h"
#include "gui/layout.h"
#include "gui/style_values.h"
#include "gui/xml_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  auto root = GUI::BuildElement(XmlParser(in));
  root->slot = {0, 0, 640, 480};
  GUI::ComputeStyles(*root);
  GUI::LayoutElement(*root);

  // The same bytes read as a style sheet, every value through every reader.
  for (const auto& [selector, declarations] : GUI::ParseStyleSheet(text)) {
    for (const auto& [name, value] : declarations) {
      float length = 0;
      GUI::ParseLength(value, length);
      for (int side = 1; side <= 7; side += 2) GUI::ParseLengthList(value, side, length);
      GUI::ParseColor(value);
      GUI::ParseAlign(value);
      GUI::ParsePosition(value);
      GUI::ImageName(value);
      GUI::SpriteName(value);
    }
  }
  return 0;
}
