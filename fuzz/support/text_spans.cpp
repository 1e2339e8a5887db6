/*
 * Finds words, numbers and lines as half-open byte ranges, and builds edited copies by replacing
 * one range at a time. A span holds only offsets, so it must be used with the text it was cut from
 * and is stale for an edited copy. MutateWordList joins the parts: it cuts a range into words,
 * then drops, repeats or overwrites some of them, with EdgeValue supplying replacement values.
 */
#include "fuzz/support/text_spans.h"

#include <array>
#include <cerrno>
#include <cstdlib>

namespace fuzz {
namespace {

bool IsListSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == ',';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool DigitAt(std::string_view text, size_t at, size_t end) { return at < end && IsDigit(text[at]); }

size_t SkipDigits(std::string_view text, size_t at, size_t end) {
  while (DigitAt(text, at, end)) ++at;
  return at;
}

// Where a number that starts at `at` ends, or `at` when none starts there.
size_t NumberEnd(std::string_view text, size_t at, size_t end) {
  size_t i = at;
  if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
  const size_t integerStart = i;
  i = SkipDigits(text, i, end);
  bool digits = i > integerStart;
  // A point counts only with a digit on one side: "1." and ".5" are numbers, a lone "." is not.
  if (i < end && text[i] == '.' && (digits || DigitAt(text, i + 1, end))) {
    const size_t fraction = i + 1;
    i = SkipDigits(text, fraction, end);
    digits = digits || i > fraction;
  }
  if (!digits) return at;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    size_t exponent = i + 1;
    if (exponent < end && (text[exponent] == '-' || text[exponent] == '+')) ++exponent;
    // An exponent without digits is left out: in "1.5e+" the number ends after "1.5".
    if (DigitAt(text, exponent, end)) i = SkipDigits(text, exponent, end);
  }
  return i;
}

// Limits of the integer widths readers use, values past all of them, reals
// at the ends of double, and things that are no number at all.
constexpr std::array<std::string_view, 26> kEdgeValues = {
    "0",          "-1",          "1",
    "2",          "3",           "7",
    "255",        "256",         "65535",
    "65536",      "2147483647",  "2147483648",
    "-2147483648", "4294967295", "4294967296",
    "9223372036854775807", "18446744073709551616", "1e308",
    "-1e308",     "1e-320",      "nan",
    "inf",        "0.5",         "-0",
    "x",          ""};

}  // namespace

std::string ReplaceSpan(std::string_view text, TextSpan span, std::string_view with) {
  std::string result;
  // The span must satisfy begin <= end <= text.size(), or this subtraction wraps around. An empty
  // span makes the call an insertion.
  result.reserve(text.size() - (span.end - span.begin) + with.size());
  result.append(text.substr(0, span.begin));
  result.append(with);
  result.append(text.substr(span.end));
  return result;
}

// Runs of separators count as one, so "a,,b" gives two words and no empty one between them.
std::vector<TextSpan> WordSpans(std::string_view text, TextSpan within) {
  std::vector<TextSpan> words;
  size_t i = within.begin;
  while (i < within.end) {
    while (i < within.end && IsListSeparator(text[i])) ++i;
    const size_t begin = i;
    while (i < within.end && !IsListSeparator(text[i])) ++i;
    if (i > begin) words.push_back({begin, i});
  }
  return words;
}

// A number may start at any character, even inside a word: "v12" gives "12", and "1-2" gives "1"
// and "-2".
std::vector<TextSpan> NumberSpans(std::string_view text, TextSpan within) {
  std::vector<TextSpan> numbers;
  size_t i = within.begin;
  while (i < within.end) {
    const size_t end = NumberEnd(text, i, within.end);
    if (end > i) {
      numbers.push_back({i, end});
      i = end;
    } else {
      ++i;
    }
  }
  return numbers;
}

// Spans exclude the '\n' but keep a '\r' before it. "a\n\nb" gives three lines, the middle one
// empty; a newline at the very end starts no further line, and an empty text has none.
std::vector<TextSpan> LineSpans(std::string_view text) {
  std::vector<TextSpan> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t newline = text.find('\n', begin);
    const size_t end = newline == std::string_view::npos ? text.size() : newline;
    lines.push_back({begin, end});
    begin = end + 1;
  }
  return lines;
}

bool IsInteger(std::string_view word) {
  size_t i = 0;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) ++i;
  // Rejects both an empty word and a lone sign.
  if (i == word.size()) return false;
  for (; i < word.size(); ++i) {
    if (!IsDigit(word[i])) return false;
  }
  return true;
}

// `first` must index an existing word. In "a, b, c", dropping "b" removes "b, " and leaves "a, c";
// dropping "c" removes ", c" and leaves "a, b".
std::string DropWords(std::string_view text, const std::vector<TextSpan>& words, size_t first, size_t count) {
  const size_t last = first + count;
  // Each dropped word takes the separator after it; at the end of the list
  // the one before it, so the text keeps no dangling comma.
  TextSpan gone{words[first].begin, 0};
  if (last < words.size()) {
    gone.end = words[last].begin;
  } else {
    gone.end = words.back().end;
    if (first > 0) gone.begin = words[first - 1].end;
  }
  return ReplaceSpan(text, gone, "");
}

// `count` must be at least 1, as the last repeated word is indexed by first + count - 1. The copy
// is joined by a blank even in a comma list: repeating the first word of "1,2" gives "1 1,2".
std::string RepeatWords(std::string_view text, const std::vector<TextSpan>& words, size_t first, size_t count) {
  const TextSpan repeated{words[first].begin, words[first + count - 1].end};
  const std::string copy = " " + std::string(text.substr(repeated.begin, repeated.end - repeated.begin));
  return ReplaceSpan(text, {repeated.end, repeated.end}, copy);
}

std::string EdgeValue(std::string_view current, MutationRandom& random) {
  // Fewer than 18 characters keeps value * 2 + 1 within long long. One time in three an integer
  // gets a neighbour of itself: 7 becomes 8, 6 or 15. Otherwise the value comes from the table.
  if (IsInteger(current) && current.size() < 18 && random.OneIn(3)) {
    // The copy supplies the terminating null that strtoll needs and a string_view does not
    // promise.
    const long long value = std::strtoll(std::string(current).c_str(), nullptr, 10);
    switch (random.Below(3)) {
      case 0: return std::to_string(value + 1);
      case 1: return std::to_string(value - 1);
      default: return std::to_string(value * 2 + 1);
    }
  }
  return std::string(kEdgeValues[random.Below(kEdgeValues.size())]);
}

std::optional<std::string> MutateWordList(std::string_view text, TextSpan within, size_t keep,
                                          MutationRandom& random) {
  const std::vector<TextSpan> words = WordSpans(text, within);
  if (words.size() <= keep) {
    // Nothing to shorten: a list that should be empty gets one value.
    const size_t at = words.empty() ? within.end : words.back().end;
    // An empty `current` is no integer, so the added value is drawn from the table.
    return ReplaceSpan(text, {at, at}, " " + EdgeValue("", random));
  }
  // At least 1 here, so each draw below names a word past the first `keep`.
  const size_t changeable = words.size() - keep;
  switch (random.Below(5)) {
    case 0:
      return DropWords(text, words, keep, changeable);
    case 1: {
      const size_t first = keep + random.Below(changeable);
      return DropWords(text, words, first, words.size() - first);
    }
    case 2:
      return DropWords(text, words, keep + random.Below(changeable), 1);
    case 3: {
      const size_t first = keep + random.Below(changeable);
      // The run stays inside the list: with 5 words and first 3, the count is 1 or 2.
      const size_t count = 1 + random.Below(words.size() - first);
      return RepeatWords(text, words, first, count);
    }
    default: {
      const TextSpan word = words[keep + random.Below(changeable)];
      return ReplaceSpan(text, word, EdgeValue(text.substr(word.begin, word.end - word.begin), random));
    }
  }
}

bool LooksLikeText(std::string_view bytes) {
  size_t control = 0;
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // as unsigned, UTF-8 text passes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') ++control;
  }
  // Allows one control character per full 64 bytes: none in 63 bytes, two in 128. Empty input
  // passes.
  return control * 64 <= bytes.size();
}

}  // namespace fuzz
