#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/mutation_random.h"
#include "fuzz/support/text_spans.h"

namespace fuzz {

// Changes of group-code files: a line holding an integer code, then a line
// holding its value, pair after pair; code 0 starts an entity or section.

struct GroupCodePair {
  int code = 0;
  TextSpan codeText;  // the number, without the blanks around it
  TextSpan value;     // the value line without its end of line
  TextSpan whole;     // both lines with their ends of line
};

// The pairs of the text; empty when a code line holds no integer (not
// such a file).
std::vector<GroupCodePair> ReadGroupCodePairs(std::string_view text);

// The pairs [first, last) as one span: each 0 pair starts a new run.
struct GroupCodeRun {
  size_t first = 0;
  size_t last = 0;
};
std::vector<GroupCodeRun> GroupCodeEntities(const std::vector<GroupCodePair>& pairs);

// One change picked at random: a pair dropped, repeated or swapped with
// the next; a value set to an edge value or to the value of another pair
// of its code; a code changed to another code of the file; an entity
// dropped or repeated. None when the text is not made of pairs.
std::optional<std::string> MutateGroupCodeStructure(std::string_view text, MutationRandom& random);

// A group-code change when the text is made of pairs, else a line change.
std::optional<std::string> MutateGroupCodesOrLines(std::string_view text, MutationRandom& random);

// An entity (or a few pairs) of `from` put into `into` at a pair boundary;
// lines crossed when either is not made of pairs.
std::optional<std::string> CrossGroupCodes(std::string_view into, std::string_view from, MutationRandom& random);

}  // namespace fuzz
