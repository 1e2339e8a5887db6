#pragma once

#include <string>

namespace fuzz::survey {

// What one change did to the file, which decides what a quiet read of it
// may lose (see README.md).
enum class ChangeKind {
  kRemoves,  // data went: a line, words, an element, a pair, the file's end
  kAdds,     // data was repeated or added
  kMoves,    // data was reordered
  kValue,    // one value or reference set, nothing removed
  kCount,    // only a header count, offset or length set (or dropped)
};

inline const char* ChangeKindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kRemoves: return "removes";
    case ChangeKind::kAdds: return "adds";
    case ChangeKind::kMoves: return "moves";
    case ChangeKind::kValue: return "value";
    case ChangeKind::kCount: return "count";
  }
  return "?";
}

// A file changed in one place.
struct Mutant {
  std::string bytes;
  ChangeKind kind = ChangeKind::kValue;
  std::string what;  // where and what, one line
};

}  // namespace fuzz::survey
