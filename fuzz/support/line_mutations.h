#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/mutation_random.h"
#include "fuzz/support/text_spans.h"

namespace fuzz {

// Changes of line-oriented text formats (keyword lines, "Name: values"
// lines, blocks in braces or "begin" ... "end") that keep every other line
// as it was.

// A block: from the line that opens it (or the header line before a lone
// "{") to the line that closes it, both included, as line indices.
struct LineBlock {
  size_t first = 0;
  size_t last = 0;
};
std::vector<LineBlock> FindLineBlocks(std::string_view text, const std::vector<TextSpan>& lines);

// Lines [first, last] as one span, with the end of line after the last.
TextSpan LinesSpan(std::string_view text, const std::vector<TextSpan>& lines, size_t first, size_t last);

// One change picked at random: a line dropped, repeated or moved; a line's
// values (all words after the first) emptied, cut, shortened, lengthened
// or one set to an edge value; one number in a line set to an edge value;
// a block dropped or repeated. None when the text has no line.
std::optional<std::string> MutateLineStructure(std::string_view text, MutationRandom& random);

// A run of lines of `from` put into `into` at a line boundary, or in
// place of as many lines there.
std::optional<std::string> CrossLines(std::string_view into, std::string_view from, MutationRandom& random);

}  // namespace fuzz
