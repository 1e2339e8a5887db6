#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/text_spans.h"

namespace fuzz {

// Where the tags, texts and attributes of an XML text lie, read loosely:
// damaged markup gives fewer elements, never a failure. Comments,
// declarations and processing instructions are stepped over.
struct XmlElementSpan {
  std::string name;
  size_t begin = 0;       // the start tag's '<'
  size_t openEnd = 0;     // after the start tag's '>'
  size_t contentEnd = 0;  // the end tag's '<'; openEnd without one
  size_t end = 0;         // after the end tag; openEnd without one
  int parent = -1;
  bool closed = false;    // has an end tag or is written "<name/>"
  bool selfClosing = false;
  bool hasChildElements = false;

  TextSpan Whole() const { return {begin, end}; }
  TextSpan Content() const { return {openEnd, contentEnd}; }
  // A closed element holding text only, such as "<p>0 1 2</p>".
  bool IsLeaf() const { return closed && !hasChildElements; }
};

struct XmlAttributeSpan {
  std::string name;
  TextSpan value;  // inside the quotes
  TextSpan whole;  // from the name to after the closing quote
  int element = -1;
};

struct XmlShape {
  std::vector<XmlElementSpan> elements;  // in document order
  std::vector<XmlAttributeSpan> attributes;
};

XmlShape ReadXmlShape(std::string_view text);

}  // namespace fuzz
