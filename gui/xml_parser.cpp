#include "gui/xml_parser.h"

#include "core/debug_log.h"

namespace {

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Skips a nested element without building it, so an over-deep document still
// leaves the stream after the dropped subtree.
void SkipElement(std::istream& in) {
  int depth = 0;
  bool inTag = false;
  bool closing = false;
  for (int c = in.get(); in; c = in.get()) {
    if (!inTag) {
      if (c != '<') continue;
      inTag = true;
      closing = in.peek() == '/';
      continue;
    }
    if (c != '>') continue;
    inTag = false;
    depth += closing ? -1 : 1;
    if (depth <= 0) return;
  }
}

}  // namespace

XmlParser::XmlParser(std::istream& in, int depth) {
  enum class State { BeforeTag, TagName, Text, Children, Closing, AttributeName, AttributeValue };
  State state = State::BeforeTag;
  std::string attributeName;
  std::string attributeValue;
  int quotes = 0;
  for (int c = in.get(); in; c = in.get()) {
    switch (state) {
      case State::BeforeTag:
        if (c == '<') state = State::TagName;
        break;
      case State::TagName:
        if (IsSpace(c)) state = State::AttributeName;
        else if (c == '>') state = State::Text;
        else name.push_back(static_cast<char>(c));
        break;
      case State::Text:
        if (c == '<') {
          in.putback(static_cast<char>(c));
          state = State::Children;
        } else {
          text.push_back(static_cast<char>(c));
        }
        break;
      case State::Children:
        if (c != '<') break;
        if (in.peek() == '/') {
          state = State::Closing;
          break;
        }
        in.putback(static_cast<char>(c));
        if (depth + 1 >= kMaxDepth) {
          DebugLog("GUI document nested deeper than " + std::to_string(kMaxDepth) + " levels; the rest is dropped");
          SkipElement(in);
          break;
        }
        children.push_back(std::make_shared<XmlParser>(in, depth + 1));
        break;
      case State::Closing:
        if (c == '>') return;
        break;
      case State::AttributeName:
        if (c == '=') state = State::AttributeValue;
        else if (c == '>') state = State::Text;
        else if (!IsSpace(c)) attributeName.push_back(static_cast<char>(c));
        break;
      case State::AttributeValue:
        if (c == '"') {
          if (++quotes % 2 == 0) {
            attributes.emplace(attributeName, attributeValue);
            attributeName.clear();
            attributeValue.clear();
            state = State::AttributeName;
          }
        } else if (!(IsSpace(c) && attributeValue.empty())) {
          attributeValue.push_back(static_cast<char>(c));
        }
        break;
    }
  }
}
