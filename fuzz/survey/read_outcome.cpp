/*
 * Turns the outcome of one file read into line-based text and back, then classifies a mutant's
 * outcome against that of the whole file. WriteOutcome and ParseOutcome are a pair: each line is a
 * key, a blank and a value, so a key added to one needs its branch in the other. Judge takes two
 * outcomes and builds its reasons from new said lines and from census differences, with
 * SceneChange wording the latter. SaidColumn and TsvField shape text for a tab-separated line. The
 * functions share no state.
 */
#include "fuzz/survey/read_outcome.h"

#include <algorithm>
#include <cstdlib>

namespace fuzz::survey {
namespace {

// Backslashes are doubled too, so that a literal backslash followed by n in the text does not come
// back as a line end.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// The copy gives strtoll the terminating zero that a string_view lacks. Text without leading
// digits gives 0, and a value out of range is clamped to the nearest limit.
long long Number(std::string_view text) { return std::strtoll(std::string(text).c_str(), nullptr, 10); }

}  // namespace

std::string WriteOutcome(const ReadOutcome& outcome) {
  std::string text;
  text += "read " + std::to_string(outcome.read ? 1 : 0) + "\n";
  text += "code " + std::to_string(outcome.code) + "\n";
  text += "version " + std::to_string(outcome.version) + "\n";
  text += "status " + Escaped(outcome.status) + "\n";
  for (const std::string& line : outcome.said) text += "said " + Escaped(line) + "\n";
  for (int c = 0; c < SceneCensus::kCountKinds; ++c)
    text += "count " + std::to_string(c) + " " + std::to_string(outcome.census.counts[c]) + "\n";
  text += "digest " + std::to_string(outcome.census.digest) + "\n";
  // Must stay last: it is how ParseOutcome tells a complete text from one cut short.
  text += "end\n";
  return text;
}

std::optional<ReadOutcome> ParseOutcome(std::string_view text) {
  ReadOutcome outcome;
  bool ended = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) newline = text.size();
    const std::string_view line = text.substr(at, newline - at);
    // For a last line without a line end this steps past the size, which ends the loop.
    at = newline + 1;
    const size_t blank = line.find(' ');
    const std::string_view key = line.substr(0, blank);
    // Only the first blank splits, so a status or said line keeps its own blanks.
    const std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    if (key == "read") {
      outcome.read = value == "1";
    } else if (key == "code") {
      outcome.code = static_cast<int>(Number(value));
    } else if (key == "version") {
      outcome.version = static_cast<int>(Number(value));
    } else if (key == "status") {
      outcome.status = Unescaped(value);
    } else if (key == "said") {
      outcome.said.push_back(Unescaped(value));
    } else if (key == "count") {
      const size_t space = value.find(' ');
      const long long which = Number(value.substr(0, space));
      // The index is checked before it reaches the array, and the missing blank before `space +
      // 1`, which would wrap to 0 and take the whole value as the count.
      if (space == std::string_view::npos || which < 0 || which >= SceneCensus::kCountKinds) return std::nullopt;
      outcome.census.counts[which] = Number(value.substr(space + 1));
    } else if (key == "digest") {
      // Read as unsigned, since Number would clamp a digest above the signed maximum.
      outcome.census.digest = std::strtoull(std::string(value).c_str(), nullptr, 10);
    } else if (key == "end") {
      ended = true;
    }
  }
  // A text cut inside "code 123" could still parse as code 12; without the end line all of it is
  // rejected.
  if (!ended) return std::nullopt;
  return outcome;
}

const char* ReadClassName(ReadClass value) {
  switch (value) {
    case ReadClass::kCrash: return "crash";
    case ReadClass::kHang: return "hang";
    case ReadClass::kRefused: return "refused";
    case ReadClass::kSaid: return "said";
    case ReadClass::kSame: return "same";
    case ReadClass::kChanged: return "changed";
    case ReadClass::kSilentLoss: return "silent loss";
    case ReadClass::kClassCount: break;
  }
  return "?";
}

// The order of the tests decides: a refusal comes before new lines, new lines before an equal
// census, and only then does the kind of change matter. kCrash and kHang are never returned here.
Judgement Judge(const ReadOutcome& whole, const ReadOutcome& mutant, ChangeKind kind) {
  if (!mutant.read) return {ReadClass::kRefused, mutant.status};
  Judgement said{ReadClass::kSaid, ""};
  for (const std::string& line : mutant.said) {
    // Compared by presence, not by number: a line the whole file's read said once is not new even
    // if the mutant repeats it.
    if (std::find(whole.said.begin(), whole.said.end(), line) == whole.said.end()) said.said.push_back(line);
  }
  if (!said.said.empty()) {
    said.why = said.said.front();
    said.scene = SceneChange(whole.census, mutant.census);
    if (kind == ChangeKind::kCount && !(mutant.census == whole.census)) said.untrue = kNotTheFilesData;
    return said;
  }
  if (mutant.census == whole.census) return {ReadClass::kSame, ""};
  // The counts that fell: all of them, and those that count data.
  std::string fell;
  std::string dataFell;
  for (int c = 0; c < SceneCensus::kCountKinds; ++c) {
    const long long before = whole.census.counts[c];
    const long long after = mutant.census.counts[c];
    // Rises are passed over, so both lists stay empty when counts only grew or only the digest
    // differs.
    if (after >= before) continue;
    const std::string text = std::string(SceneCensus::Name(c)) + " " + std::to_string(before) + " to " +
                             std::to_string(after);
    fell += (fell.empty() ? "" : ", ") + text;
    if (SceneCensus::CountsData(c)) dataFell += (dataFell.empty() ? "" : ", ") + text;
  }
  switch (kind) {
    case ChangeKind::kCount:
      return {ReadClass::kSilentLoss, fell.empty() ? "contents differ" : fell};
    case ChangeKind::kAdds:
    case ChangeKind::kMoves:
    case ChangeKind::kValue:
      // With a fall from 420 to 300 in a kind that CountsData accepts, this is a silent loss; the
      // same fall in another kind is only a change.
      if (!dataFell.empty()) return {ReadClass::kSilentLoss, dataFell};
      return {ReadClass::kChanged, fell};
    case ChangeKind::kRemoves:
      return {ReadClass::kChanged, fell};
  }
  return {ReadClass::kChanged, fell};
}

std::string TsvField(std::string_view text) {
  std::string field(text);
  for (char& c : field) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return field;
}

std::string SaidColumn(const std::vector<std::string>& said) {
  constexpr size_t kLines = 3;
  constexpr size_t kWidth = 240;
  std::string column;
  for (size_t l = 0; l < said.size() && l < kLines; ++l) {
    std::string line = TsvField(said[l]);
    // The cut counts bytes, so it can split a multibyte character; the dots come on top of the
    // 240.
    if (line.size() > kWidth) line = line.substr(0, kWidth) + "...";
    column += (l > 0 ? " | " : "") + line;
  }
  // Five lines give the first three and then "(2 more)".
  if (said.size() > kLines) column += " | (" + std::to_string(said.size() - kLines) + " more)";
  return column;
}

std::string SceneChange(const SceneCensus& whole, const SceneCensus& mutant) {
  if (mutant == whole) return "as the whole file's";
  std::string changes;
  for (int c = 0; c < SceneCensus::kCountKinds; ++c) {
    if (whole.counts[c] == mutant.counts[c]) continue;
    changes += (changes.empty() ? "" : ", ") + std::string(SceneCensus::Name(c)) + " " +
               std::to_string(whole.counts[c]) + " to " + std::to_string(mutant.counts[c]);
  }
  return changes.empty() ? "contents differ" : changes;
}

}  // namespace fuzz::survey
