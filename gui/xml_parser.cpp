/*
 * Builds a tree of nodes from a character stream with a small state machine. Each constructor call
 * reads one element up to its closing tag and creates its children by recursion on the same
 * stream, so every step must leave the stream exactly where the next reader expects it. Closing
 * tags are not compared with the name that was opened.
 */
#include "gui/xml_parser.h"

#include "core/debug_log.h"
#include "gui/white_space.h"

namespace {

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
    // For "<a><b></b></a>" the depth runs 1, 2, 1, 0, and the skip ends just after "</a>".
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
        if (GUI::IsWhiteSpace(c)) state = State::AttributeName;
        else if (c == '>') state = State::Text;
        else name.push_back(static_cast<char>(c));
        break;
      case State::Text:
        if (c == '<') {
          // The "<" goes back so that the Children state can read it again and tell a child from
          // the closing tag.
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
        // The child's constructor waits for a "<" in its BeforeTag state, so it must find this one
        // still in the stream.
        in.putback(static_cast<char>(c));
        // The root has depth 0, so the deepest node built has depth 63. After a skipped element,
        // reading goes on with its next sibling.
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
        else if (!GUI::IsWhiteSpace(c)) attributeName.push_back(static_cast<char>(c));
        break;
      case State::AttributeValue:
        if (c == '"') {
          // An odd count opens the value and an even one closes it, so the counter needs no reset
          // between attributes.
          if (++quotes % 2 == 0) {
            // emplace keeps the first value when an attribute name is repeated.
            attributes.emplace(attributeName, attributeValue);
            attributeName.clear();
            attributeValue.clear();
            state = State::AttributeName;
          }
        } else if (!(GUI::IsWhiteSpace(c) && attributeValue.empty())) {
          attributeValue.push_back(static_cast<char>(c));
        }
        break;
    }
  }
}
