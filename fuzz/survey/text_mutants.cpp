/*
 * Makes changed copies of text files, one change per copy, each labelled with its kind and a line
 * saying what was done. Every source class indexes its file once in the constructor, as byte spans
 * of lines, elements, pairs or words, and its Next draws a place and a change from that index.
 * Next builds a new string and leaves the stored text alone, so the spans stay valid from call to
 * call. It returns nothing when the drawn change has no target in the file. The count rules at the
 * end tell which numbers of a line format are counts, and that decides between kCount and kValue.
 */
#include "fuzz/survey/text_mutants.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "fuzz/support/xml_mutations.h"

namespace fuzz::survey {
namespace {

// Spans are half open, begin included and end not. The result is a view, so the text must outlive
// it.
std::string_view SpanText(std::string_view text, TextSpan span) {
  return text.substr(span.begin, span.end - span.begin);
}

// A word as a key: lower case, without a trailing ':' or '='.
std::string KeyOf(std::string_view word) {
  while (!word.empty() && (word.back() == ':' || word.back() == '=')) word.remove_suffix(1);
  std::string key(word);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Only the word is folded, so the keys have to be given in lower case. "Frames:" matches "frames".
bool IsKey(std::string_view word, std::initializer_list<std::string_view> keys) {
  const std::string key = KeyOf(word);
  for (const std::string_view k : keys) {
    if (key == k) return true;
  }
  return false;
}

// Looks at the first word alone; a blank line has none and never matches.
bool LineKeyIs(std::string_view text, TextSpan line, std::initializer_list<std::string_view> keys) {
  const std::vector<TextSpan> words = WordSpans(text, line);
  return !words.empty() && IsKey(SpanText(text, words[0]), keys);
}

// The index of the word holding the offset, or the word count.
size_t WordAt(const std::vector<TextSpan>& words, size_t at) {
  for (size_t w = 0; w < words.size(); ++w) {
    if (words[w].begin <= at && at < words[w].end) return w;
  }
  return words.size();
}

bool OnlySeparators(std::string_view word) { return word.find_first_not_of(":=") == std::string_view::npos; }

// "frames = 3", "frames: 3" or "frames=3".
bool PrecededByKey(std::string_view text, TextSpan line, TextSpan number,
                   std::initializer_list<std::string_view> keys) {
  // The number may share its word with the key or stand some words after it, so the words are
  // needed to tell the two cases apart.
  const std::vector<TextSpan> words = WordSpans(text, line);
  size_t w = WordAt(words, number.begin);
  if (w == words.size()) return false;
  // In "frames=3" the number starts inside the word; the part before it, "frames=", becomes
  // "frames" once KeyOf has cut the sign.
  if (number.begin > words[w].begin) return IsKey(text.substr(words[w].begin, number.begin - words[w].begin), keys);
  // Steps back over words made only of ':' or '=' and judges the first other one. In "frames = 3"
  // that is "frames"; in "markers: 4 7" the word before 7 is "4", so 7 does not count.
  while (w > 0) {
    --w;
    const std::string_view word = SpanText(text, words[w]);
    if (!OnlySeparators(word)) return IsKey(word, keys);
  }
  return false;
}

// Indexes start at 0, the names shown at 1.
std::string LineName(size_t index) { return "line " + std::to_string(index + 1); }

std::string Quoted(std::string_view value) { return "'" + std::string(value) + "'"; }

// One change of the list of words in the span, its first `keep` words left
// alone (the fuzz mutators' list change), with its kind.
std::optional<Mutant> ChangeWordList(std::string_view text, TextSpan within, size_t keep, const std::string& where,
                                     const std::function<bool(TextSpan)>& isCountWord, MutationRandom& random) {
  const std::vector<TextSpan> words = WordSpans(text, within);
  // With nothing beyond the kept words there is nothing to drop or repeat, so a value is added:
  // behind the last word, or at the end of the span when it has no words. The blank in front keeps
  // it a word of its own.
  if (words.size() <= keep) {
    const size_t at = words.empty() ? within.end : words.back().end;
    const std::string value = EdgeValue("", random);
    return Mutant{ReplaceSpan(text, {at, at}, " " + value), ChangeKind::kAdds, where + ": value " + Quoted(value) + " added"};
  }
  // Cannot be zero here, since shorter lists have returned above. With 5 words and 1 kept it is 4,
  // and the draws below start at index 1.
  const size_t changeable = words.size() - keep;
  switch (random.Below(5)) {
    case 0:
      return Mutant{DropWords(text, words, keep, changeable), ChangeKind::kRemoves, where + ": values emptied"};
    case 1: {
      const size_t first = keep + random.Below(changeable);
      return Mutant{DropWords(text, words, first, words.size() - first), ChangeKind::kRemoves,
                    where + ": values cut from word " + std::to_string(first + 1)};
    }
    case 2: {
      const size_t word = keep + random.Below(changeable);
      return Mutant{DropWords(text, words, word, 1), ChangeKind::kRemoves,
                    where + ": word " + std::to_string(word + 1) + " dropped"};
    }
    case 3: {
      // The run starts past the kept words and stays inside the list: with 5 words and first = 2,
      // count is 1 to 3, so at most "words 3 to 5" are repeated.
      const size_t first = keep + random.Below(changeable);
      const size_t count = 1 + random.Below(words.size() - first);
      return Mutant{RepeatWords(text, words, first, count), ChangeKind::kAdds,
                    where + ": words " + std::to_string(first + 1) + " to " + std::to_string(first + count) +
                        " repeated"};
    }
    default: {
      const size_t index = keep + random.Below(changeable);
      const TextSpan word = words[index];
      const std::string value = EdgeValue(SpanText(text, word), random);
      // The kind is asked of the original word, because the new value may no longer be a number.
      return Mutant{ReplaceSpan(text, word, value), isCountWord(word) ? ChangeKind::kCount : ChangeKind::kValue,
                    where + ": word " + std::to_string(index + 1) + " " + Quoted(SpanText(text, word)) + " set to " +
                        Quoted(value)};
    }
  }
}

// Attributes that describe the size or layout of data rather than being data themselves.
bool IsCountAttribute(std::string_view name) { return name == "count" || name == "stride" || name == "offset"; }

// The printable characters from `first` on, but those from `low` to `high`.
std::string PrintableBut(char first, char low, char high) {
  std::string characters;
  // Stops at '~', the last printable ASCII character, so the char never overflows.
  for (char c = first; c <= '~'; ++c) {
    if (c < low || c > high) characters += c;
  }
  return characters;
}

// The text with its byte at `at` set to another: half the draws one of
// `some`, half one of `others`; another byte of the same set when the draw
// is the byte there, so the change is always one.
std::string WithOneByteDrawn(const std::string& text, size_t at, const std::string& some, const std::string& others,
                             MutationRandom& random) {
  // Half the draws come from each set, whatever their sizes, so a small set such as the digits is
  // not drowned by the larger one.
  const std::string& from = random.OneIn(2) ? some : others;
  char byte = from[random.Below(from.size())];
  // Moves on to the next character of the set, wrapping at its end. With "0123456789 " a drawn '9'
  // that is already there becomes ' ', and a drawn ' ' becomes '0'. This needs a set of at least
  // two different characters.
  if (byte == text[at]) byte = from[(from.find(byte) + 1) % from.size()];
  std::string bytes = text;
  bytes[at] = byte;
  return bytes;
}

}  // namespace

// The lines and blocks are computed from the member text, not from the moved parameter, so text
// must be declared before them in the class.
LineMutations::LineMutations(std::string original, LineCountRule rule)
    : text(std::move(original)), isCount(rule), lines(LineSpans(text)), blocks(FindLineBlocks(text, lines)) {
  for (size_t l = 0; l < lines.size(); ++l) {
    for (const TextSpan number : NumberSpans(text, lines[l])) {
      // Kept with the line index, since the count rules judge a number by its line and, for TRC,
      // by the line above.
      if (isCount(text, lines, l, number)) counts.emplace_back(l, number);
    }
  }
}

// Draws a line first and then one of eight changes. Word lists and blocks have two numbers each,
// so they come up twice as often as dropping, repeating, swapping or setting a number.
std::optional<Mutant> LineMutations::Next(MutationRandom& random) {
  if (lines.empty()) return std::nullopt;
  const size_t index = random.Below(lines.size());
  const TextSpan line = lines[index];
  const std::string where = LineName(index);
  switch (random.Below(8)) {
    case 0:
      return Mutant{ReplaceSpan(text, LinesSpan(text, lines, index, index), ""), ChangeKind::kRemoves,
                    where + " dropped"};
    case 1:
      return Mutant{ReplaceSpan(text, {line.begin, line.begin}, std::string(SpanText(text, line)) + "\n"),
                    ChangeKind::kAdds, where + " repeated"};
    case 2: {
      // The last line has no next one to swap with.
      if (index + 1 >= lines.size()) return std::nullopt;
      const TextSpan next = lines[index + 1];
      // Both lines are replaced by one piece with a newline between them; whatever follows the
      // second line stays in place, so a file without a final newline still ends without one.
      return Mutant{ReplaceSpan(text, {line.begin, next.end},
                                std::string(SpanText(text, next)) + "\n" + std::string(SpanText(text, line))),
                    ChangeKind::kMoves, where + " swapped with the next"};
    }
    case 3:
    case 4: {
      // A word is a count if any number in it is one, because a word may hold more than the
      // number, as "frames=3" does.
      const auto isCountWord = [&](TextSpan word) {
        for (const TextSpan number : NumberSpans(text, word)) {
          if (isCount(text, lines, index, number)) return true;
        }
        return false;
      };
      // Keeps the first word, usually the keyword, so the changes fall on what follows it.
      return ChangeWordList(text, line, 1, where, isCountWord, random);
    }
    case 5: {
      size_t at = index;
      TextSpan number;
      // Counts are few among the numbers of a motion file, so half of these draws go straight to
      // them. The number then lies on another line than the one drawn, hence `at` beside `index`.
      if (!counts.empty() && random.OneIn(2)) {
        std::tie(at, number) = random.Pick(counts);
      } else {
        const std::vector<TextSpan> numbers = NumberSpans(text, line);
        if (numbers.empty()) return std::nullopt;
        number = random.Pick(numbers);
      }
      const std::string value = EdgeValue(SpanText(text, number), random);
      // Asked again even for a number drawn from the line, which may happen to be a count.
      const bool count = isCount(text, lines, at, number);
      return Mutant{ReplaceSpan(text, number, value), count ? ChangeKind::kCount : ChangeKind::kValue,
                    LineName(at) + ": " + (count ? "count " : "number ") + Quoted(SpanText(text, number)) +
                        " set to " + Quoted(value)};
    }
    default: {
      if (blocks.empty()) return std::nullopt;
      const LineBlock block = random.Pick(blocks);
      // The block's first and last line are both included.
      const TextSpan span = LinesSpan(text, lines, block.first, block.last);
      const std::string lineRange = "block of lines " + std::to_string(block.first + 1) + " to " +
                                    std::to_string(block.last + 1);
      if (random.OneIn(2)) return Mutant{ReplaceSpan(text, span, ""), ChangeKind::kRemoves, lineRange + " dropped"};
      std::string copy(SpanText(text, span));
      // A block at the end of the file may lack its newline; without one the copy would run into
      // the first line of the original.
      if (copy.back() != '\n') copy += '\n';
      return Mutant{ReplaceSpan(text, {span.begin, span.begin}, copy), ChangeKind::kAdds, lineRange + " repeated"};
    }
  }
}

// As with the lines, the shape is read from the member text, which has to be initialized first.
XmlMutations::XmlMutations(std::string original) : text(std::move(original)), shape(ReadXmlShape(text)) {
  for (size_t e = 0; e < shape.elements.size(); ++e) {
    const XmlElementSpan& element = shape.elements[e];
    // Self-closing elements are left out, having no content to change. The leaves that hold at
    // least one word are listed again for the change that empties an element.
    if (!element.IsLeaf() || element.selfClosing) continue;
    leaves.push_back(e);
    if (!WordSpans(text, element.Content()).empty()) filledLeaves.push_back(e);
  }
  for (size_t a = 0; a < shape.attributes.size(); ++a) {
    const XmlAttributeSpan& attribute = shape.attributes[a];
    if (IsCountAttribute(attribute.name)) countAttributes.push_back(a);
    // Copied as text, to be written later into references and other ids.
    if (attribute.name == "id") ids.emplace_back(SpanText(text, attribute.value));
  }
}

// One draw in eight empties a leaf, two change a leaf's words, three set an attribute, one repeats
// an element and the last drops an element or an attribute.
std::optional<Mutant> XmlMutations::Next(MutationRandom& random) {
  if (shape.elements.empty()) return std::nullopt;
  const auto elementName = [&](size_t e) { return "<" + shape.elements[e].name + "> at byte " +
                                                  std::to_string(shape.elements[e].begin); };
  // Half the time one without children, whose repeats stay small.
  const auto pickElement = [&]() {
    if (random.OneIn(2) && !leaves.empty()) return random.Pick(leaves);
    // Any element, the root included, so a whole tree may be repeated or dropped.
    return random.Below(shape.elements.size());
  };
  switch (random.Below(8)) {
    case 0: {
      if (filledLeaves.empty()) return std::nullopt;
      const size_t e = random.Pick(filledLeaves);
      return Mutant{EmptyElement(text, shape.elements[e], random.OneIn(2)), ChangeKind::kRemoves,
                    elementName(e) + " emptied"};
    }
    case 1:
    case 2: {
      if (leaves.empty()) return std::nullopt;
      const size_t e = random.Pick(leaves);
      // No word is kept and none is a count: element content is all data here, the counts being in
      // attributes.
      return ChangeWordList(text, shape.elements[e].Content(), 0, elementName(e), [](TextSpan) { return false; },
                            random);
    }
    case 3:
    case 4:
    case 5: {
      if (shape.attributes.empty()) return std::nullopt;
      // Half the draws go to the count attributes when there are some; the other half may still
      // hit one by chance.
      const size_t a = !countAttributes.empty() && random.OneIn(2) ? random.Pick(countAttributes)
                                                                  : random.Below(shape.attributes.size());
      const XmlAttributeSpan& attribute = shape.attributes[a];
      const std::string current(SpanText(text, attribute.value));
      std::string value;
      // As the fuzz mutator: references point elsewhere or nowhere, ids
      // clash or change, anything else takes an edge value or another value
      // of its name.
      if (!current.empty() && current[0] == '#') {
        // With ids in the file, half the draws point to one of them, a quarter turn "#box" into
        // "#boxx" and a quarter leave a bare "#". Without ids the last two share the draws evenly.
        value = !ids.empty() && random.OneIn(2) ? "#" + random.Pick(ids) : random.OneIn(2) ? current + "x" : "#";
      } else if (attribute.name == "id" || attribute.name == "sid") {
        // Taking another element's id makes a clash; adding "x" leaves the references to the old
        // id without a target.
        value = !ids.empty() && random.OneIn(2) ? random.Pick(ids) : current + "x";
      } else if (random.OneIn(3)) {
        std::vector<std::string> others;
        // The attribute itself is in the list too, so there is always something to pick from.
        for (const XmlAttributeSpan& other : shape.attributes) {
          if (other.name == attribute.name) others.emplace_back(SpanText(text, other.value));
        }
        value = random.Pick(others);
      } else {
        value = EdgeValue(current, random);
      }
      const bool count = IsCountAttribute(attribute.name);
      return Mutant{SetAttribute(text, attribute, value), count ? ChangeKind::kCount : ChangeKind::kValue,
                    elementName(static_cast<size_t>(attribute.element)) + ": " + attribute.name + "=" +
                        Quoted(current) + " set to " + Quoted(value)};
    }
    case 6: {
      const size_t e = pickElement();
      return Mutant{RepeatElement(text, shape.elements[e]), ChangeKind::kAdds, elementName(e) + " repeated"};
    }
    default: {
      if (random.OneIn(3) && !shape.attributes.empty()) {
        const XmlAttributeSpan& attribute = random.Pick(shape.attributes);
        // Losing a count attribute takes no data away, so it is a kCount change; losing another
        // one is a removal.
        return Mutant{DropAttribute(text, attribute),
                      IsCountAttribute(attribute.name) ? ChangeKind::kCount : ChangeKind::kRemoves,
                      elementName(static_cast<size_t>(attribute.element)) + ": " + attribute.name + " dropped"};
      }
      const size_t e = pickElement();
      return Mutant{DropElement(text, shape.elements[e]), ChangeKind::kRemoves, elementName(e) + " dropped"};
    }
  }
}

// The entities are found from the pairs and the pairs from the text, so the three members depend
// on being initialized in that order.
GroupCodeMutations::GroupCodeMutations(std::string original)
    : text(std::move(original)), pairs(ReadGroupCodePairs(text)), entities(GroupCodeEntities(pairs)) {
  std::string_view entity;
  for (size_t p = 0; p < pairs.size(); ++p) {
    const GroupCodePair& pair = pairs[p];
    const std::string_view value = SpanText(text, pair.value);
    if (pair.code == 0) {
      // Remembers the latest value under code 0, without trailing blanks or a carriage return. For
      // a value of blanks alone find_last_not_of gives npos, and adding 1 wraps to 0, so the name
      // is empty.
      entity = value.substr(0, value.find_last_not_of(" \t\r") + 1);
      continue;
    }
    // A code is a count only within its entity: 70 under TABLE is taken as one, 70 under a LINE is
    // not.
    if ((entity == "POLYLINE" && (pair.code == 71 || pair.code == 72)) || (entity == "LWPOLYLINE" && pair.code == 90) ||
        (entity == "TABLE" && pair.code == 70))
      countPairs.push_back(p);
  }
}

std::optional<Mutant> GroupCodeMutations::Next(MutationRandom& random) {
  if (pairs.empty()) return std::nullopt;
  const auto pairName = [&](size_t p) {
    return "pair " + std::to_string(pairs[p].code) + " on line " + std::to_string(2 * p + 1);
  };
  const size_t index = random.Below(pairs.size());
  const GroupCodePair& pair = pairs[index];
  switch (random.Below(8)) {
    case 0:
      return Mutant{ReplaceSpan(text, pair.whole, ""), ChangeKind::kRemoves, pairName(index) + " dropped"};
    case 1: {
      std::string copy(SpanText(text, pair.whole));
      // The last pair of a file may have no newline; the copy needs one, as its value would
      // otherwise join the code line that follows.
      if (copy.back() != '\n') copy += '\n';
      return Mutant{ReplaceSpan(text, {pair.whole.begin, pair.whole.begin}, copy), ChangeKind::kAdds,
                    pairName(index) + " repeated"};
    }
    case 2:
    case 3: {
      // Half the draws prefer a count pair, so these get changed even in files full of
      // coordinates.
      const size_t p = !countPairs.empty() && random.OneIn(2) ? random.Pick(countPairs) : index;
      const GroupCodePair& set = pairs[p];
      // Narrowed to the value without its blanks and carriage return, so that the replacement
      // leaves the layout of the line and its line end alone.
      TextSpan value = set.value;
      while (value.begin < value.end && (text[value.begin] == ' ' || text[value.begin] == '\t')) ++value.begin;
      while (value.end > value.begin &&
             (text[value.end - 1] == ' ' || text[value.end - 1] == '\t' || text[value.end - 1] == '\r'))
        --value.end;
      const std::string_view current = SpanText(text, value);
      std::string changed;
      // A value with a number in it takes an edge value three times in four, a half here and a
      // quarter in the last branch, and otherwise the value of a pair with the same code. A value
      // without one splits evenly between the two.
      if (!NumberSpans(text, set.value).empty() && random.OneIn(2)) {
        changed = EdgeValue(current, random);
      } else if (random.OneIn(2)) {
        std::vector<size_t> namesakes;
        for (size_t o = 0; o < pairs.size(); ++o) {
          // The pair itself has the code as well, so the list is never empty.
          if (pairs[o].code == set.code) namesakes.push_back(o);
        }
        TextSpan other = pairs[random.Pick(namesakes)].value;
        while (other.end > other.begin && (text[other.end - 1] == '\r' || text[other.end - 1] == ' ')) --other.end;
        while (other.begin < other.end && (text[other.begin] == ' ' || text[other.begin] == '\t')) ++other.begin;
        changed = std::string(SpanText(text, other));
      } else {
        changed = EdgeValue(current, random);
      }
      // Looked up rather than taken from the draw above, because the pair drawn freely may be a
      // count too.
      const bool count = std::find(countPairs.begin(), countPairs.end(), p) != countPairs.end();
      return Mutant{ReplaceSpan(text, value, changed), count ? ChangeKind::kCount : ChangeKind::kValue,
                    pairName(p) + ": value " + Quoted(current) + " set to " + Quoted(changed)};
    }
    case 4: {
      const GroupCodePair& other = random.Pick(pairs);
      // The value stays in the file but under another code, so what the old code stated is gone:
      // hence kRemoves.
      return Mutant{ReplaceSpan(text, pair.codeText, SpanText(text, other.codeText)), ChangeKind::kRemoves,
                    pairName(index) + ": code set to " + std::to_string(other.code)};
    }
    case 5: {
      if (index + 1 >= pairs.size()) return std::nullopt;
      const GroupCodePair& next = pairs[index + 1];
      std::string swapped(SpanText(text, next.whole));
      // When the second pair ends the file without a newline, it needs one now that the first pair
      // follows it.
      if (swapped.back() != '\n') swapped += '\n';
      swapped += SpanText(text, pair.whole);
      return Mutant{ReplaceSpan(text, {pair.whole.begin, next.whole.end}, swapped), ChangeKind::kMoves,
                    pairName(index) + " swapped with the next"};
    }
    default: {
      if (entities.empty()) return std::nullopt;
      const GroupCodeRun entity = random.Pick(entities);
      // The run's last index is one past its final pair, hence the minus 1.
      const TextSpan span{pairs[entity.first].whole.begin, pairs[entity.last - 1].whole.end};
      std::string_view name = SpanText(text, pairs[entity.first].value);
      name = name.substr(0, name.find_last_not_of(" \t\r") + 1);
      const std::string where = "entity " + std::string(name) + " on line " + std::to_string(2 * entity.first + 1);
      if (random.OneIn(2)) return Mutant{ReplaceSpan(text, span, ""), ChangeKind::kRemoves, where + " dropped"};
      std::string copy(SpanText(text, span));
      if (copy.back() != '\n') copy += '\n';
      return Mutant{ReplaceSpan(text, {span.begin, span.begin}, copy), ChangeKind::kAdds, where + " repeated"};
    }
  }
}

// Indexes the line of every group code, so that a change hits codes and leaves values alone.
CodeByteMutations::CodeByteMutations(std::string original) : text(std::move(original)) {
  for (const GroupCodePair& pair : ReadGroupCodePairs(text)) {
    // The code's own span excludes blanks around it. The line starts where the pair does and is
    // extended to the line end, short of "\r" or "\n", so blanks count as bytes to change while
    // the line break stays.
    TextSpan line{pair.whole.begin, pair.codeText.end};
    while (line.end < text.size() && text[line.end] != '\n' && text[line.end] != '\r') ++line.end;
    codeLines.push_back(line);
  }
}

std::optional<Mutant> CodeByteMutations::Next(MutationRandom& random) {
  if (codeLines.empty()) return std::nullopt;
  const size_t index = random.Below(codeLines.size());
  const TextSpan line = codeLines[index];
  const size_t at = line.begin + random.Below(line.end - line.begin);
  const std::string_view before = SpanText(text, line);
  // Digits and the blank may leave the line a readable code, though another one; the other set
  // puts in a character that is neither.
  std::string bytes = WithOneByteDrawn(text, at, "0123456789 ", PrintableBut('!', '0', '9'), random);
  // One byte replaces one byte, so the same span reads the line in the old text and in the new.
  // The description has to be built before the bytes are moved out below.
  std::string what = "code line " + std::to_string(2 * index + 1) + ": " + Quoted(before) + " set to " +
                     Quoted(SpanText(bytes, line));
  return Mutant{std::move(bytes), ChangeKind::kValue, std::move(what)};
}

KeywordByteMutations::KeywordByteMutations(std::string original) : text(std::move(original)) {
  const std::vector<TextSpan> lines = LineSpans(text);
  for (size_t l = 0; l < lines.size(); ++l) {
    TextSpan line = lines[l];
    // Without its carriage return, which is then never drawn as a byte of the keyword.
    if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
    const std::vector<TextSpan> words = WordSpans(text, line);
    // Blank lines and comments have no keyword. The line number is stored counted from 1, ready
    // for the description.
    if (!words.empty() && text[words[0].begin] != '#') keywords.emplace_back(l + 1, words[0]);
  }
}

std::optional<Mutant> KeywordByteMutations::Next(MutationRandom& random) {
  if (keywords.empty()) return std::nullopt;
  const auto& [line, word] = keywords[random.Below(keywords.size())];
  const size_t at = word.begin + random.Below(word.end - word.begin);
  // Half the draws put in a lower-case letter, which may spell another keyword; the others put in
  // a capital, a digit, a sign or a blank, and a blank can split the word.
  std::string bytes = WithOneByteDrawn(text, at, "abcdefghijklmnopqrstuvwxyz", PrintableBut(' ', 'a', 'z'), random);
  std::string what = "line " + std::to_string(line) + ": keyword " + Quoted(SpanText(text, word)) + " set to " +
                     Quoted(SpanText(bytes, word));
  return Mutant{std::move(bytes), ChangeKind::kValue, std::move(what)};
}

namespace {

// The values of a connection line after its name, split at commas outside
// quotes, each without its blanks and quotes.
std::vector<std::string> ConnectionValues(std::string_view line) {
  std::vector<std::string> values;
  // Without a colon there is no name to skip, and the list stays empty.
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return values;
  std::string value;
  bool quoted = false;
  // Runs one step past the end, where a comma is supplied to close the last value: `C: "OO", 2, 1`
  // gives OO, 2 and 1.
  for (size_t i = colon + 1; i <= line.size(); ++i) {
    const char c = i < line.size() ? line[i] : ',';
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      values.push_back(value);
      // Two commas in a row give an empty value, which keeps the later ones at their positions.
      value.clear();
    } else if (quoted || (c != ' ' && c != '\t')) {
      // Blanks are dropped outside quotes and kept inside, so "Model::left arm" stays whole.
      value += c;
    }
  }
  return values;
}

// "Geometry" of "Geometry::box"; the text itself without "::".
std::string NamePrefix(const std::string& fullName) {
  const size_t separator = fullName.find("::");
  return separator == std::string::npos ? fullName : fullName.substr(0, separator);
}

// The prefix of every object record of the Objects block by its id, as
// text ("Geometry" for `Geometry: 2, "Geometry::box", "Mesh" {`).
std::map<std::string, std::string> RecordPrefixesById(const std::string& text, const std::vector<TextSpan>& lines) {
  std::map<std::string, std::string> prefixes;
  int depth = -1;
  for (const TextSpan& span : lines) {
    std::string_view line = SpanText(text, span);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    if (depth < 0) {
      if (line.rfind("Objects:", 0) == 0 && line.find('{') != std::string_view::npos) depth = 0;
      continue;
    }
    if (line.front() == ';') continue;
    if (line.front() == '}') {
      if (depth-- == 0) break;
      continue;
    }
    if (depth == 0) {
      // ZEV 7 records start with their id; ZEV 5 and 6 ones with their name.
      const std::vector<std::string> values = ConnectionValues(line);
      // An id is made of digits and minus signs. A record that starts with a quoted name fails
      // this test and gets no entry, as connections then carry the names themselves.
      const bool byId = !values.empty() && !values[0].empty() &&
                        values[0].find_first_not_of("-0123456789") == std::string::npos;
      if (byId && values.size() >= 2) prefixes[values[0]] = NamePrefix(values[1]);
    }
    if (line.back() == '{') ++depth;
  }
  return prefixes;
}

}  // namespace

const std::vector<std::string>& ConnectionChildKinds() {
  // The answers ConnectionChildKind can give, "other" being the one for everything it does not
  // recognise.
  static const std::vector<std::string> kKinds = {"geometry", "material", "texture", "attribute", "deformer",
                                                  "cluster",  "bone",     "node",    "other"};
  return kKinds;
}

std::string ConnectionChildKind(std::string_view line, const std::map<std::string, std::string>& prefixes) {
  // The first value is the connection's type, the second the child and the third the parent; with
  // fewer there is no pair to judge.
  const std::vector<std::string> values = ConnectionValues(line);
  if (values.size() < 3) return "other";
  const auto prefixOf = [&prefixes](const std::string& end) {
    const auto found = prefixes.find(end);
    // An end found in the map is an id and takes its record's prefix. Otherwise its own text is
    // used, so "Model::arm" gives "Model" without the map.
    return found != prefixes.end() ? found->second : NamePrefix(end);
  };
  const std::string child = prefixOf(values[1]);
  const std::string parent = prefixOf(values[2]);
  if (child == "Geometry") return "geometry";
  if (child == "Material") return "material";
  if (child == "Texture") return "texture";
  if (child == "NodeAttribute") return "attribute";
  if (child == "Deformer") return "deformer";
  if (child == "SubDeformer") return "cluster";
  // A model is told apart by what it hangs on: under a sub-deformer it is a bone, under another
  // model a node.
  if (child == "Model" && parent == "SubDeformer") return "bone";
  if (child == "Model" && parent == "Model") return "node";
  return "other";
}

// Collects the lines of the Connections block, all of them when no kinds are asked for, else those
// whose child is of a listed kind.
ConnectionByteMutations::ConnectionByteMutations(std::string original, const std::vector<std::string>& childKinds)
    : text(std::move(original)) {
  const std::vector<TextSpan> lines = LineSpans(text);
  // The record prefixes serve only to tell kinds, so the pass over the Objects block is spared
  // when every line is taken.
  const std::map<std::string, std::string> prefixes =
      childKinds.empty() ? std::map<std::string, std::string>() : RecordPrefixesById(text, lines);
  bool inside = false;
  for (size_t l = 0; l < lines.size(); ++l) {
    TextSpan line = lines[l];
    while (line.begin < line.end && (text[line.begin] == ' ' || text[line.begin] == '\t')) ++line.begin;
    while (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
    const std::string_view content = SpanText(text, line);
    if (!inside) {
      // The opening line only switches the state and is not itself a connection to change.
      inside = content.rfind("Connections:", 0) == 0 && content.find('{') != std::string_view::npos;
      continue;
    }
    if (content.rfind("}", 0) == 0) {
      inside = false;
      continue;
    }
    // Accepts both spellings of a connection line and skips comments and anything else in the
    // block.
    if (content.rfind("C:", 0) != 0 && content.rfind("Connect:", 0) != 0) continue;
    if (!childKinds.empty() &&
        std::find(childKinds.begin(), childKinds.end(), ConnectionChildKind(content, prefixes)) == childKinds.end())
      continue;
    // The index is stored counted from 0, unlike that of the keywords; Next adds the 1.
    connectionLines.emplace_back(l, line);
  }
}

std::optional<Mutant> ConnectionByteMutations::Next(MutationRandom& random) {
  if (connectionLines.empty()) return std::nullopt;
  const auto [index, line] = random.Pick(connectionLines);
  const size_t at = line.begin + random.Below(line.end - line.begin);
  // Half the draws put in a digit, which inside an id can lead to another object or to none; the
  // other half break into names, quotes and commas.
  std::string bytes = WithOneByteDrawn(text, at, "0123456789", PrintableBut(' ', '0', '9'), random);
  std::string what = "connection line " + std::to_string(index + 1) + ": " + Quoted(SpanText(text, line)) +
                     " set to " + Quoted(SpanText(bytes, line));
  return Mutant{std::move(bytes), ChangeKind::kValue, std::move(what)};
}

// Every number on a "Frames:" or "CHANNELS" line counts. "Frame Time:" has the key "frame" and is
// not matched, so the time is a plain value.
bool BvhCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan) {
  return LineKeyIs(text, lines[line], {"frames", "channels"});
}

// Judged by the line's first word, whatever its case, as in "NumFrames 120".
bool HtrCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan) {
  return LineKeyIs(text, lines[line], {"numsegments", "numframes"});
}

bool AmcCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan) {
  // The leading colon is part of the key, since KeyOf cuts only trailing ones.
  return LineKeyIs(text, lines[line], {":frame-range"});
}

// Judged by the word before the number, not by the line's first word, because one header line may
// hold several keys with their numbers.
bool MarkerTextCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan number) {
  return PrecededByKey(text, lines[line], number, {"frames", "markers"});
}

// TRC puts the names on one line and the values below. With "DataRate CameraRate NumFrames
// NumMarkers" above "60 60 200 40", 200 is word 2 and falls under NumFrames, so it is a count,
// while both 60s are not.
bool TrcCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan number) {
  // The first line has none above it to name its columns.
  if (line == 0) return false;
  const std::vector<TextSpan> words = WordSpans(text, lines[line]);
  const std::vector<TextSpan> names = WordSpans(text, lines[line - 1]);
  const size_t w = WordAt(words, number.begin);
  return w < names.size() && IsKey(SpanText(text, names[w]), {"numframes", "nummarkers", "orignumframes"});
}

bool ZevAsciiCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan number) {
  // Two forms: an array length right behind a star, as in "Vertices: *24 {", and any number on a
  // line whose key is "count".
  return (number.begin > 0 && text[number.begin - 1] == '*') || LineKeyIs(text, lines[line], {"count"});
}

// For formats whose numbers are all treated as data, so that a changed number is reported as
// kValue.
bool NoCount(std::string_view, const std::vector<TextSpan>&, size_t, TextSpan) { return false; }

}  // namespace fuzz::survey
