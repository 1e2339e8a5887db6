/*
 * Builds the list of one-byte changes to the numbers on a marker file's header line. The first
 * line whose first word is "frames", in upper or lower case, is taken as the header, and each
 * known key followed by "=" and a number gives one change per byte and replacement character.
 * Nothing is drawn at random here.
 */
#include "fuzz/survey/header_number_changes.h"

#include <string>

#include "fuzz/support/text_spans.h"

namespace fuzz::survey {
namespace {

std::string_view SpanOf(std::string_view text, TextSpan span) { return text.substr(span.begin, span.end - span.begin); }

std::string LowerWord(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::vector<ByteChange> MarkerHeaderNumberChanges(std::string_view text) {
  std::vector<ByteChange> changes;
  const std::vector<TextSpan> lines = LineSpans(text);
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::vector<TextSpan> words = WordSpans(text, lines[l]);
    if (words.empty() || LowerWord(SpanOf(text, words[0])) != "frames") continue;
    // Each number stands as "key = number".
    for (size_t w = 0; w + 2 < words.size(); ++w) {
      const std::string key = LowerWord(SpanOf(text, words[w]));
      if ((key != "frames" && key != "markers" && key != "hz") || SpanOf(text, words[w + 1]) != "=") continue;
      const TextSpan number = words[w + 2];
      const std::string field(SpanOf(text, words[w]));
      const std::string before(SpanOf(text, number));
      const ChangeKind kind = key == "hz" ? ChangeKind::kValue : ChangeKind::kCount;
      for (size_t at = number.begin; at < number.end; ++at) {
        // A byte is not replaced by itself: "100" gives 3 times 12 changes, since each digit is
        // one of the 13 characters.
        for (const char to : std::string_view("0123456789.-x")) {
          if (to == text[at]) continue;
          std::string after = before;
          after[at - number.begin] = to;
          changes.push_back({at, static_cast<uint8_t>(to), kind,
                             "line " + std::to_string(l + 1) + ", byte " + std::to_string(at) + ": " + field + " = " +
                                 before + " set to " + field + " = " + after});
        }
      }
    }
    // Later lines that begin with the same word are left alone.
    break;
  }
  return changes;
}

}  // namespace fuzz::survey
