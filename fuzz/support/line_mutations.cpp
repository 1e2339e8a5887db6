/*
 * Makes one random edit to text seen as lines, or splices a run of lines from one text into
 * another. Both mutators cut the text with LineSpans, pick line indices from the random source and
 * hand one byte span to ReplaceSpan, so bytes outside that span stay as they were. Line spans
 * leave out the newline, and LinesSpan adds it back when whole lines move. An empty optional means
 * the picked change did not apply; no second pick is tried.
 */
#include "fuzz/support/line_mutations.h"

namespace fuzz {
namespace {

std::string_view TrimmedLine(std::string_view text, TextSpan line) {
  std::string_view trimmed = text.substr(line.begin, line.end - line.begin);
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  // A trailing '\r' goes too, so "end\r" from a file with CRLF line ends still matches its
  // keyword.
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' || trimmed.back() == '\r'))
    trimmed.remove_suffix(1);
  return trimmed;
}

// Only `word` is folded, so `lower` must already be in lower case.
bool SameWordIgnoringCase(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// +1 for a line that opens a block, -1 for one that closes it, else 0.
int BlockStep(std::string_view trimmed) {
  if (SameWordIgnoringCase(trimmed, "begin")) return 1;
  if (SameWordIgnoringCase(trimmed, "end")) return -1;
  // Braces are netted over the line: "} else {" gives 0 and leaves the nesting alone, while "{ {"
  // still counts as one opening.
  int step = 0;
  for (const char c : trimmed) {
    if (c == '{') ++step;
    if (c == '}') --step;
  }
  return step > 0 ? 1 : step < 0 ? -1 : 0;
}

std::string_view LineText(std::string_view text, TextSpan line) {
  return text.substr(line.begin, line.end - line.begin);
}

}  // namespace

std::vector<LineBlock> FindLineBlocks(std::string_view text, const std::vector<TextSpan>& lines) {
  std::vector<LineBlock> blocks;
  // Openers still waiting for their end, innermost last. A closer takes the innermost, so nested
  // blocks are listed before the block around them; a closer with no opener is skipped, and an
  // opener never closed yields no block.
  std::vector<size_t> open;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = TrimmedLine(text, lines[i]);
    const int step = BlockStep(trimmed);
    if (step > 0) {
      // A lone "{" belongs to the header line before it ("JOINT name").
      open.push_back(trimmed == "{" && i > 0 ? i - 1 : i);
    } else if (step < 0 && !open.empty()) {
      blocks.push_back({open.back(), i});
      open.pop_back();
    }
  }
  return blocks;
}

TextSpan LinesSpan(std::string_view text, const std::vector<TextSpan>& lines, size_t first, size_t last) {
  // The end is moved past the newline only when there is one, since a last line without it already
  // ends at the text's size.
  const size_t end = lines[last].end < text.size() ? lines[last].end + 1 : lines[last].end;
  return {lines[first].begin, end};
}

std::optional<std::string> MutateLineStructure(std::string_view text, MutationRandom& random) {
  const std::vector<TextSpan> lines = LineSpans(text);
  if (lines.empty()) return std::nullopt;
  const size_t index = random.Below(lines.size());
  const TextSpan line = lines[index];
  // Of eight equal draws, two go to the word list and two (6 and 7) to the blocks.
  switch (random.Below(8)) {
    case 0:
      return ReplaceSpan(text, LinesSpan(text, lines, index, index), "");
    case 1:
      return ReplaceSpan(text, {line.begin, line.begin}, std::string(LineText(text, line)) + "\n");
    case 2: {
      if (index + 1 >= lines.size()) return std::nullopt;
      const TextSpan next = lines[index + 1];
      // The span stops before the second line's newline, so a text that ends without one still
      // does after the swap.
      return ReplaceSpan(text, {line.begin, next.end},
                         std::string(LineText(text, next)) + "\n" + std::string(LineText(text, line)));
    }
    case 3:
    case 4:
      // Keeping one word leaves the line's leading keyword in place.
      return MutateWordList(text, line, 1, random);
    case 5: {
      const std::vector<TextSpan> numbers = NumberSpans(text, line);
      if (numbers.empty()) return std::nullopt;
      const TextSpan number = random.Pick(numbers);
      return ReplaceSpan(text, number, EdgeValue(LineText(text, number), random));
    }
    default: {
      const std::vector<LineBlock> blocks = FindLineBlocks(text, lines);
      if (blocks.empty()) return std::nullopt;
      const LineBlock block = random.Pick(blocks);
      const TextSpan span = LinesSpan(text, lines, block.first, block.last);
      if (random.OneIn(2)) return ReplaceSpan(text, span, "");
      std::string copy(LineText(text, span));
      // Without this, a block ending an unterminated text would run its last line into the
      // original's first.
      if (copy.back() != '\n') copy += '\n';
      return ReplaceSpan(text, {span.begin, span.begin}, copy);
    }
  }
}

std::optional<std::string> CrossLines(std::string_view into, std::string_view from, MutationRandom& random) {
  const std::vector<TextSpan> intoLines = LineSpans(into);
  const std::vector<TextSpan> fromLines = LineSpans(from);
  if (fromLines.empty()) return std::nullopt;
  const size_t first = random.Below(fromLines.size());
  // From one to eight lines, capped by those left: with 10 lines and first 7, the count is 1 to 3.
  const size_t count = 1 + random.Below(fromLines.size() - first < 8 ? fromLines.size() - first : 8);
  std::string moved(LineText(from, LinesSpan(from, fromLines, first, first + count - 1)));
  if (moved.empty() || moved.back() != '\n') moved += '\n';
  if (intoLines.empty()) return moved;
  const size_t at = random.Below(intoLines.size());
  // Replacing needs `count` lines from `at` on; when too few remain, the run is inserted before
  // that line instead.
  if (random.OneIn(2) && at + count <= intoLines.size())
    return ReplaceSpan(into, LinesSpan(into, intoLines, at, at + count - 1), moved);
  return ReplaceSpan(into, {intoLines[at].begin, intoLines[at].begin}, moved);
}

}  // namespace fuzz
