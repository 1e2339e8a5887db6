#include "fuzz/support/xml_shape.h"

namespace fuzz {
namespace {

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EndsXmlName(char c) { return IsXmlBlank(c) || c == '/' || c == '>' || c == '=' || c == '<'; }

size_t ReadXmlName(std::string_view text, size_t at) {
  while (at < text.size() && !EndsXmlName(text[at])) ++at;
  return at;
}

size_t SkipXmlBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsXmlBlank(text[at])) ++at;
  return at;
}

// After the end of markup that holds no element ("<!--", "<?", "<!"), or
// npos when it does not end.
size_t SkipMarkup(std::string_view text, size_t at) {
  const std::string_view rest = text.substr(at);
  std::string_view close = ">";
  if (rest.substr(0, 4) == "<!--") {
    close = "-->";
  } else if (rest.substr(0, 9) == "<![CDATA[") {
    close = "]]>";
  } else if (rest.substr(0, 2) == "<?") {
    close = "?>";
  }
  const size_t found = text.find(close, at + 2);
  return found == std::string_view::npos ? found : found + close.size();
}

class XmlShapeReader {
 public:
  explicit XmlShapeReader(std::string_view text) : text(text) {}

  XmlShape Read() {
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
      if (at + 1 < text.size() && (text[at + 1] == '!' || text[at + 1] == '?')) {
        at = SkipMarkup(text, at);
      } else if (at + 1 < text.size() && text[at + 1] == '/') {
        at = ReadEndTag(at);
      } else {
        at = ReadStartTag(at);
      }
      if (at == std::string_view::npos) break;
    }
    return std::move(shape);
  }

 private:
  size_t ReadEndTag(size_t at) {
    const size_t nameEnd = ReadXmlName(text, at + 2);
    const std::string_view name = text.substr(at + 2, nameEnd - at - 2);
    const size_t close = text.find('>', nameEnd);
    if (close == std::string_view::npos) return close;
    // Elements opened since the matching one stay unclosed.
    for (size_t depth = open.size(); depth > 0; --depth) {
      XmlElementSpan& element = shape.elements[open[depth - 1]];
      if (element.name != name) continue;
      element.contentEnd = at;
      element.end = close + 1;
      element.closed = true;
      open.resize(depth - 1);
      break;
    }
    return close + 1;
  }

  size_t ReadStartTag(size_t at) {
    const size_t nameEnd = ReadXmlName(text, at + 1);
    if (nameEnd == at + 1) return at + 1;
    XmlElementSpan element;
    element.name = std::string(text.substr(at + 1, nameEnd - at - 1));
    element.begin = at;
    element.parent = open.empty() ? -1 : open.back();
    const int index = static_cast<int>(shape.elements.size());
    std::vector<XmlAttributeSpan> attributes;
    size_t i = nameEnd;
    for (;;) {
      i = SkipXmlBlanks(text, i);
      if (i >= text.size()) return std::string_view::npos;
      if (text[i] == '>' || (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>')) break;
      const size_t attributeEnd = ReadXmlName(text, i);
      if (attributeEnd == i) {
        if (text[i] == '<') return i;  // a tag cut short: the next one starts here
        ++i;
        continue;
      }
      XmlAttributeSpan attribute{std::string(text.substr(i, attributeEnd - i)), {}, {i, attributeEnd}, index};
      i = SkipXmlBlanks(text, attributeEnd);
      if (i >= text.size() || text[i] != '=') continue;
      i = SkipXmlBlanks(text, i + 1);
      if (i >= text.size()) return std::string_view::npos;
      if (text[i] == '"' || text[i] == '\'') {
        const size_t quote = text.find(text[i], i + 1);
        if (quote == std::string_view::npos) return quote;
        attribute.value = {i + 1, quote};
        i = quote + 1;
        attribute.whole.end = i;
      } else {
        const size_t start = i;
        while (i < text.size() && !IsXmlBlank(text[i]) && text[i] != '>') ++i;
        attribute.value = {start, i};
        attribute.whole.end = i;
      }
      attributes.push_back(std::move(attribute));
    }
    element.selfClosing = text[i] == '/';
    element.openEnd = i + (element.selfClosing ? 2 : 1);
    element.contentEnd = element.openEnd;
    element.end = element.openEnd;
    element.closed = element.selfClosing;
    if (element.parent >= 0) shape.elements[element.parent].hasChildElements = true;
    shape.elements.push_back(std::move(element));
    for (XmlAttributeSpan& attribute : attributes) shape.attributes.push_back(std::move(attribute));
    if (!shape.elements.back().selfClosing) open.push_back(index);
    return shape.elements.back().openEnd;
  }

  std::string_view text;
  XmlShape shape;
  std::vector<int> open;
};

}  // namespace

XmlShape ReadXmlShape(std::string_view text) { return XmlShapeReader(text).Read(); }

}  // namespace fuzz
