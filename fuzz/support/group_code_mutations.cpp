/*
 * Mutates and crosses text made of line pairs, an integer code line followed by a value line.
 * ReadGroupCodePairs turns the text into spans, GroupCodeEntities groups the pairs into runs
 * starting at code 0, and the mutating functions pick a pair or run and splice a new string. Spans
 * are offsets, so they must be used with the text they were read from. Text that does not read as
 * pairs goes to the line-based functions instead.
 */
#include "fuzz/support/group_code_mutations.h"

#include <cstdlib>

#include "fuzz/support/line_mutations.h"

namespace fuzz {
namespace {

std::string_view PairText(std::string_view text, TextSpan span) {
  return text.substr(span.begin, span.end - span.begin);
}

// The value without blanks and "\r" around it.
TextSpan TrimmedValue(std::string_view text, TextSpan value) {
  while (value.begin < value.end && (text[value.begin] == ' ' || text[value.begin] == '\t')) ++value.begin;
  while (value.end > value.begin &&
         (text[value.end - 1] == ' ' || text[value.end - 1] == '\t' || text[value.end - 1] == '\r'))
    --value.end;
  return value;
}

std::string NewPairValue(std::string_view text, const std::vector<GroupCodePair>& pairs, const GroupCodePair& pair,
                         MutationRandom& random) {
  const std::string_view current = PairText(text, TrimmedValue(text, pair.value));
  if (!NumberSpans(text, pair.value).empty() && random.OneIn(2)) return EdgeValue(current, random);
  // Pair itself is among the namesakes, so the list is never empty when picked from.
  std::vector<std::string_view> namesakes;
  for (const GroupCodePair& other : pairs) {
    if (other.code == pair.code) namesakes.push_back(PairText(text, TrimmedValue(text, other.value)));
  }
  if (random.OneIn(2)) return std::string(random.Pick(namesakes));
  return EdgeValue(current, random);
}

}  // namespace

std::vector<GroupCodePair> ReadGroupCodePairs(std::string_view text) {
  const std::vector<TextSpan> lines = LineSpans(text);
  std::vector<GroupCodePair> pairs;
  // A last line without a partner is left out of the pairs.
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    GroupCodePair pair;
    pair.codeText = TrimmedValue(text, lines[i]);
    const std::string_view code = PairText(text, pair.codeText);
    // One bad code line rejects the whole text, since every later pairing would be in doubt. Nine
    // characters keep atoi in range: 999999999 still fits an int.
    if (!IsInteger(code) || code.size() > 9) return {};
    pair.code = std::atoi(std::string(code).c_str());
    pair.value = lines[i + 1];
    pair.whole = LinesSpan(text, lines, i, i + 1);
    pairs.push_back(pair);
  }
  return pairs;
}

// A run covers first up to but not including last. Codes 0, 5, 0, 8 give {0, 2} and {2, 4}; pairs
// before the first 0 belong to no run.
std::vector<GroupCodeRun> GroupCodeEntities(const std::vector<GroupCodePair>& pairs) {
  std::vector<GroupCodeRun> runs;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i].code != 0) continue;
    if (!runs.empty()) runs.back().last = i;
    // The end is provisional: the next code 0 pulls it back, and the last run keeps it.
    runs.push_back({i, pairs.size()});
  }
  return runs;
}

std::optional<std::string> MutateGroupCodeStructure(std::string_view text, MutationRandom& random) {
  const std::vector<GroupCodePair> pairs = ReadGroupCodePairs(text);
  if (pairs.empty()) return std::nullopt;
  const size_t index = random.Below(pairs.size());
  const GroupCodePair& pair = pairs[index];
  switch (random.Below(8)) {
    case 0:
      return ReplaceSpan(text, pair.whole, "");
    case 1: {
      std::string copy(PairText(text, pair.whole));
      // The text's final line may lack a newline; without one the copy would run into the line it
      // is put before.
      if (copy.back() != '\n') copy += '\n';
      return ReplaceSpan(text, {pair.whole.begin, pair.whole.begin}, copy);
    }
    case 2:
    case 3:
      return ReplaceSpan(text, TrimmedValue(text, pair.value), NewPairValue(text, pairs, pair, random));
    case 4:
      // Only the code changes, so the value ends up under a code taken from some pair of the same
      // text.
      return ReplaceSpan(text, pair.codeText, PairText(text, random.Pick(pairs).codeText));
    case 5: {
      if (index + 1 >= pairs.size()) return std::nullopt;
      const GroupCodePair& next = pairs[index + 1];
      std::string swapped(PairText(text, next.whole));
      // The later pair may end the text without a newline, and it now comes first.
      if (swapped.back() != '\n') swapped += '\n';
      swapped += PairText(text, pair.whole);
      return ReplaceSpan(text, {pair.whole.begin, next.whole.end}, swapped);
    }
    // Two of the eight draws land here, dropping or repeating a whole entity.
    default: {
      const std::vector<GroupCodeRun> entities = GroupCodeEntities(pairs);
      if (entities.empty()) return std::nullopt;
      const GroupCodeRun entity = random.Pick(entities);
      const TextSpan span{pairs[entity.first].whole.begin, pairs[entity.last - 1].whole.end};
      if (random.OneIn(2)) return ReplaceSpan(text, span, "");
      std::string copy(PairText(text, span));
      if (copy.back() != '\n') copy += '\n';
      return ReplaceSpan(text, {span.begin, span.begin}, copy);
    }
  }
}

std::optional<std::string> MutateGroupCodesOrLines(std::string_view text, MutationRandom& random) {
  // Also reached when the text does have pairs but the chosen change found nothing to work on,
  // such as a swap at the last pair.
  if (std::optional<std::string> changed = MutateGroupCodeStructure(text, random)) return changed;
  return MutateLineStructure(text, random);
}

std::optional<std::string> CrossGroupCodes(std::string_view into, std::string_view from, MutationRandom& random) {
  const std::vector<GroupCodePair> intoPairs = ReadGroupCodePairs(into);
  const std::vector<GroupCodePair> fromPairs = ReadGroupCodePairs(from);
  if (intoPairs.empty() || fromPairs.empty()) return CrossLines(into, from, random);
  const std::vector<GroupCodeRun> entities = GroupCodeEntities(fromPairs);
  GroupCodeRun moved{0, 0};
  if (!entities.empty() && !random.OneIn(4)) {
    moved = random.Pick(entities);
  } else {
    moved.first = random.Below(fromPairs.size());
    // The end is exclusive and at least one past first: with 5 pairs and first = 2, last is 3 to
    // 5.
    moved.last = moved.first + 1 + random.Below(fromPairs.size() - moved.first);
  }
  std::string copy(PairText(from, {fromPairs[moved.first].whole.begin, fromPairs[moved.last - 1].whole.end}));
  if (copy.back() != '\n') copy += '\n';
  // Inserting where a pair begins keeps the code and value lines of the receiving text in step.
  const size_t at = intoPairs[random.Below(intoPairs.size())].whole.begin;
  return ReplaceSpan(into, {at, at}, copy);
}

}  // namespace fuzz
