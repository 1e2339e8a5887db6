#pragma once

#include <string>

// Structural check of a stored JSON text (settings, asset components) before
// the lenient reader sees it.
// The reader never fails, it silently drops what it cannot place; this check
// tells a file that holds one JSON object apart from one that would lose data
// if it were read and written back, or whose words the reader would take for
// 0 or false (flase, xyz). It accepts the reader's dialect: line comments
// starting with '/', trailing commas, numbers and literals with inner spaces,
// backslash escapes inside strings, and the nan and inf the writer gives for
// values that are not finite.
struct JsonShape {
  enum class Kind { Object, Blank, Broken };
  Kind kind = Kind::Blank;
  std::string problem;  // for Broken: what is wrong and on which line
};

JsonShape CheckJsonShape(const std::string& text);
