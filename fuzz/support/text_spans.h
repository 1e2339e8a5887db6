#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/mutation_random.h"

namespace fuzz {

// A range [begin, end) of byte offsets into a text.
struct TextSpan {
  size_t begin = 0;
  size_t end = 0;
};

// The text with the span replaced.
std::string ReplaceSpan(std::string_view text, TextSpan span, std::string_view with);

// Runs of the span between blanks and commas.
std::vector<TextSpan> WordSpans(std::string_view text, TextSpan within);
// Integers and reals inside the span (sign, digits, point, exponent), also
// those inside a word such as "1/2/3".
std::vector<TextSpan> NumberSpans(std::string_view text, TextSpan within);
// The lines of the text without their "\n" (a "\r" stays in the line); a
// last line without "\n" counts when it is not empty.
std::vector<TextSpan> LineSpans(std::string_view text);
bool IsInteger(std::string_view word);

// The words [first, first + count) of the list removed with their
// separators; the words [first, first + count) written once more after the
// last of them.
std::string DropWords(std::string_view text, const std::vector<TextSpan>& words, size_t first, size_t count);
std::string RepeatWords(std::string_view text, const std::vector<TextSpan>& words, size_t first, size_t count);

// A value counts, offsets, indices and reals are often mishandled at: 0,
// -1, the ends of the integer widths, past any of them, a real, a word,
// nothing; for an integer also its neighbours.
std::string EdgeValue(std::string_view current, MutationRandom& random);

// One change of the list of words in the span, its first `keep` words left
// alone: emptied, cut short, one word dropped, words repeated, or one word
// set to an edge value. None when there is nothing to change.
std::optional<std::string> MutateWordList(std::string_view text, TextSpan within, size_t keep,
                                          MutationRandom& random);

// Whether the bytes are text a line or tag mutation makes sense of: few
// control bytes besides tabs and line ends.
bool LooksLikeText(std::string_view bytes);

}  // namespace fuzz
