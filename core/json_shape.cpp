/*
 * Decides whether a text is one complete object, blank, or broken at some line, without building
 * any values. The check is a recursive descent over one cursor, pos_: Object and Array call Value,
 * which picks the method for the next character. Object, Array and String start on their opening
 * character and, on success, leave the cursor just past the closing one. The first failure puts
 * its message in problem_, and its false passes straight up to Run.
 */
#include "core/json_shape.h"

#include <cctype>
#include <cstddef>
#include <string>

namespace {

// Holds a reference to the text, which must outlive the checker.
class ShapeChecker {
 public:
  explicit ShapeChecker(const std::string& text) : text_(text) {}

  JsonShape Run() {
    SkipSpace();
    // Nothing but white space and comments is Blank, not Broken, so a caller can tell the two
    // apart.
    if (AtEnd()) return {JsonShape::Kind::Blank, {}};
    if (Peek() != '{') return Broken("the text does not start with '{'");
    if (!Object()) return {JsonShape::Kind::Broken, problem_};
    SkipSpace();
    if (!AtEnd()) return Broken("unexpected text after the closing '}'");
    return {JsonShape::Kind::Object, {}};
  }

 private:
  // Bounds the recursion. The outermost object is level 1, so level 256 passes and level 257 is
  // refused; JsonParser likewise keeps deeper values as plain text.
  static constexpr int kMaxDepth = 256;

  bool AtEnd() const { return pos_ >= text_.size(); }
  // Needs !AtEnd() first, as the index is not checked here.
  char Peek() const { return text_[pos_]; }

  JsonShape Broken(const std::string& what) {
    Fail(what);
    return {JsonShape::Kind::Broken, problem_};
  }

  bool Fail(const std::string& what) {
    int line = 1;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') ++line;
    }
    problem_ = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  // White space and '/' comments, which run to the end of the line.
  void SkipSpace() {
    while (!AtEnd()) {
      const char c = Peek();
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '/') {
        while (!AtEnd() && Peek() != '\n') ++pos_;
      } else {
        return;
      }
    }
  }

  bool Value() {
    SkipSpace();
    if (AtEnd()) return Fail("the text ends where a value should be");
    switch (Peek()) {
      case '{': return Object();
      case '[': return Array();
      case '"': return String();
      // Catches {"a":} and [1,,2], where a separator or bracket stands in the place of a value.
      case ',': case ':': case ']': case '}': return Fail("a value is missing");
      default: return BareWord();
    }
  }

  bool Object() {
    // A failure leaves depth_ raised, which does no harm because it ends the whole check.
    if (++depth_ > kMaxDepth) return Fail("values are nested too deeply");
    ++pos_;  // '{'
    for (;;) {
      SkipSpace();
      if (AtEnd()) return Fail("an object is not closed with '}'");
      if (Peek() == '}') break;  // empty object or a trailing comma
      if (Peek() != '"') return Fail("a member name must be a quoted string");
      // Names are not compared with each other, so a repeated one passes.
      if (!String()) return false;
      SkipSpace();
      if (AtEnd() || Peek() != ':') return Fail("':' is missing after a member name");
      ++pos_;
      if (!Value()) return false;
      SkipSpace();
      if (AtEnd()) return Fail("an object is not closed with '}'");
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      if (Peek() != '}') return Fail("',' or '}' expected after a member");
      break;
    }
    ++pos_;  // '}'
    --depth_;
    return true;
  }

  bool Array() {
    if (++depth_ > kMaxDepth) return Fail("values are nested too deeply");
    ++pos_;  // '['
    for (;;) {
      SkipSpace();
      if (AtEnd()) return Fail("an array is not closed with ']'");
      if (Peek() == ']') break;
      if (!Value()) return false;
      SkipSpace();
      if (AtEnd()) return Fail("an array is not closed with ']'");
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      if (Peek() != ']') return Fail("',' or ']' expected after an element");
      break;
    }
    ++pos_;  // ']'
    --depth_;
    return true;
  }

  bool String() {
    const std::size_t start = pos_;
    ++pos_;  // opening quote
    while (!AtEnd()) {
      // The cursor moves past each character as it is read, so after a backslash it stands on the
      // escaped one, which is skipped and cannot end the string.
      const char c = text_[pos_++];
      if (c == '\\') {
        if (AtEnd()) break;
        ++pos_;
      } else if (c == '"') {
        return true;
      }
    }
    // Back to the opening quote, so the message names the line where the string began rather than
    // the last line of the text.
    pos_ = start;
    return Fail("a string is not closed with '\"'");
  }

  // Numbers, true, false and null; inner spaces are allowed because the
  // reader drops them. Any other word (a misspelt false) would read as 0 or
  // false without a word, so it is refused here.
  bool BareWord() {
    const std::size_t start = pos_;
    std::string word;
    while (!AtEnd()) {
      const char c = Peek();
      if (c == ',' || c == ':' || c == ']' || c == '}' || c == '[' || c == '{' || c == '"' ||
          c == '/') {
        break;
      }
      if (!std::isspace(static_cast<unsigned char>(c))) word += c;
      ++pos_;
    }
    if (IsLiteral(word)) return true;
    // Back to the start of the word, since dropped white space may have carried the cursor over
    // later lines.
    pos_ = start;
    constexpr std::size_t kLongestShown = 40;
    if (word.size() > kLongestShown) word = word.substr(0, kLongestShown) + "...";
    return Fail(word + " is not a value (a number, true, false, null or a quoted text)");
  }

  static bool IsLiteral(const std::string& word) {
    if (word == "true" || word == "false" || word == "null") return true;
    // What the program's own writer gives for a value that is not finite.
    if (word == "nan" || word == "-nan" || word == "inf" || word == "-inf") return true;
    return IsNumber(word);
  }

  // -?digits(.digits)?([eE][+-]?digits)?
  static bool IsNumber(const std::string& word) {
    std::size_t i = 0;
    const auto digits = [&] {
      const std::size_t first = i;
      while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) ++i;
      // At least one digit is required, so "-", "1." and "2e" fail.
      return i > first;
    };
    if (i < word.size() && word[i] == '-') ++i;
    if (!digits()) return false;
    if (i < word.size() && word[i] == '.') {
      ++i;
      if (!digits()) return false;
    }
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
      ++i;
      if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
      if (!digits()) return false;
    }
    // The whole word must be used up: "12ab" stops at 2 of 4 characters and is refused.
    return i == word.size();
  }

  const std::string& text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string problem_;
};

}  // namespace

// A new checker for each call, since Run does not reset the cursor or depth.
JsonShape CheckJsonShape(const std::string& text) { return ShapeChecker(text).Run(); }
