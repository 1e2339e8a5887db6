#pragma once

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One node of a GUI document, read by the interface's own small reader: start
// tags with double-quoted attributes, the text before the first child, child
// elements and closing tags. No entities, comments or empty-element tags.
class XmlParser {
 public:
  // Deeper elements are dropped (with a log line) instead of recursing on.
  static constexpr int kMaxDepth = 64;

  // Reads one node and everything below it. Stops at the end of the input
  // and also when the stream fails (a file that could not be opened).
  explicit XmlParser(std::istream& in, int depth = 0);

  std::string name;
  std::string text;
  std::map<std::string, std::string> attributes;
  std::vector<std::shared_ptr<XmlParser>> children;
};
