#include "core/json_parser.h"

#include <utility>

namespace {

// Values nested deeper than this are kept as scalars holding their text, so
// hostile input cannot exhaust the stack; they still write back unchanged.
constexpr int kMaxJsonDepth = 256;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Character reader over a text with the two kinds of extraction the lexer
// uses: unformatted, and skipping white space.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Get(char& c) {
    if (pos_ >= text_.size()) return false;
    c = text_[pos_++];
    return true;
  }
  bool GetSkippingSpace(char& c) {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    return Get(c);
  }
  void Unget() { --pos_; }
  void SkipLine() {
    char c;
    while (Get(c) && c != '\n') {
    }
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A string cut off by the end of the text is closed here (a dangling
// backslash standing for itself), so that it writes back as a string that
// reads as the same value wherever it is placed.
void CopyString(Reader& in, std::string& out) {
  char c;
  while (in.Get(c)) {
    out += c;
    if (c == '\\') {
      if (!in.Get(c)) c = '\\';
      out += c;  // the escaped character never ends the string
    } else if (c == '"') {
      return;
    }
  }
  out += '"';
}

void CopyBareWord(Reader& in, std::string& out) {
  char c;
  while (in.Get(c)) {
    if (IsSpace(c)) continue;
    if (c == ',' || c == '/' || c == ']' || c == '}') {
      in.Unget();
      return;
    }
    out += c;
  }
}

// Copies the next value to `out` with comments and white space outside
// strings removed. Brackets are followed with an explicit stack rather than
// recursion, so nesting depth costs no stack.
void ReadToken(Reader& in, std::string& out) {
  std::vector<char> closers;  // closing bracket of every open bracket
  bool readToken = true;
  for (;;) {
    if (readToken) {
      readToken = false;
      char c = 0;
      bool have = false;
      while ((have = in.GetSkippingSpace(c)) && c == '/') in.SkipLine();
      if (have && (c == ']' || c == '}')) {
        // A closing bracket never starts a value: it ends the one around.
        in.Unget();
        return;
      }
      if (have) {
        out += c;
        switch (c) {
          case '"':
            CopyString(in, out);
            break;
          case ',':
          case ':':
            break;
          case '[':
            closers.push_back(']');
            break;
          case '{':
            closers.push_back('}');
            break;
          default:
            CopyBareWord(in, out);
            break;
        }
      }
    }
    if (closers.empty()) return;
    // White space and comments are dropped before looking for the closing
    // bracket, as the dropped-out text is read again later: a bracket after
    // them must close here too, or the two readings disagree.
    char c = 0;
    bool have = false;
    while ((have = in.GetSkippingSpace(c)) && c == '/') in.SkipLine();
    if (!have) {
      // The end of the input ends every open bracket; they are written out,
      // so a value kept as text (past the depth limit) is whole.
      out.append(closers.rbegin(), closers.rend());
      return;
    }
    if (c == closers.back()) {
      out += c;
      closers.pop_back();
    } else if (c == ']' || c == '}') {
      // A closing bracket of the other kind is a stray character: skipped.
    } else {
      in.Unget();
      readToken = true;
    }
  }
}

std::string ReadToken(Reader& in) {
  std::string token;
  ReadToken(in, token);
  return token;
}

}  // namespace

JsonParser::JsonParser(int type) : type(type) {}

JsonParser::JsonParser(const std::string& json) { Parse(json, 0); }

JsonParser::JsonParser(std::istream& in) {
  if (!in) return;
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Parse(json, 0);
}

JsonParser::JsonParser(std::string_view json, int depth) { Parse(json, depth); }

JsonParser::JsonParser(const JsonParser& other) : type(other.type) {
  switch (type) {
    case kObject:
      members = other.members;
      break;
    case kArray:
      elements = other.elements;
      break;
    case kScalar:
    case kNull:
      text = other.text;
      break;
    default:
      break;
  }
}

JsonParser& JsonParser::operator=(const JsonParser& other) {
  if (this == &other) return *this;
  // Built aside first: other may live inside this value.
  JsonParser copy;
  copy.type = other.type;
  copy.members = other.members;
  copy.elements = other.elements;
  copy.text = other.text;
  return *this = std::move(copy);
}

JsonParser JsonParser::Get(const std::string& key) const {
  if (type != kObject) return JsonParser();
  auto found = members.find(key);
  return found == members.end() ? JsonParser() : found->second;
}

bool JsonParser::HasMember(std::string key) const { return members.count(key) != 0; }

std::vector<std::string> JsonParser::GetKeys() const {
  std::vector<std::string> keys;
  keys.reserve(members.size());
  for (const auto& member : members) keys.push_back(member.first);
  return keys;
}

JsonParser JsonParser::At(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= elements.size())
    throw std::out_of_range("invalid vector<T> subscript");
  return elements[static_cast<std::size_t>(index)];
}

std::size_t JsonParser::Size() const { return elements.size(); }

std::vector<JsonParser> JsonParser::GetArray() const {
  if (type != kArray) return {};
  return elements;
}

void JsonParser::SetString(const std::string& key, const std::string& value) {
  members[key] = JsonParser(Quote(value));
}

void JsonParser::Append(const std::string& value) { elements.push_back(JsonParser(Quote(value))); }

void JsonParser::Append(const JsonParser& value) {
  std::string written = value.ToString();  // first: value may be this
  elements.push_back(JsonParser(written));
}

void JsonParser::Write(std::ostream& out) const {
  switch (type) {
    case kObject:
      WriteObject(out);
      break;
    case kArray:
      WriteArray(out);
      break;
    case kScalar:
      WriteScalar(out);
      break;
    default:
      out << "null";
      break;
  }
}

std::string JsonParser::ToString() const {
  std::ostringstream out;
  Write(out);
  return out.str();
}

std::string JsonParser::Quote(const std::string& s) {
  std::string quoted;
  quoted.reserve(s.size() + 2);
  quoted += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string JsonParser::Unquote(const std::string& s) {
  if (s.empty()) return s;
  std::string_view inner = s;
  bool quoted = inner.front() == '"';
  if (quoted) inner.remove_prefix(1);
  if (!inner.empty() && inner.back() == '"') inner.remove_suffix(1);
  if (!quoted) return std::string(inner);
  std::string plain;
  plain.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '\\' && i + 1 < inner.size() && (inner[i + 1] == '"' || inner[i + 1] == '\\')) c = inner[++i];
    plain += c;
  }
  return plain;
}

void JsonParser::Parse(std::string_view json, int depth) {
  if (json.empty()) return;
  Reader in(json);
  std::string canonical = ReadToken(in);
  // Nothing but comments, space or stray brackets: missing, an empty object.
  if (canonical.empty()) return;
  bool nested = !canonical.empty() && (canonical.front() == '[' || canonical.front() == '{');
  if (nested && depth >= kMaxJsonDepth) {
    type = kScalar;
    text = std::move(canonical);
  } else if (nested && canonical.front() == '[') {
    ParseArray(canonical, depth);
  } else if (nested) {
    ParseObject(canonical, depth);
  } else {
    type = kScalar;
    text = std::move(canonical);
  }
}

void JsonParser::ParseArray(std::string_view canonical, int depth) {
  type = kArray;
  Reader in(canonical);
  char c;
  if (!in.GetSkippingSpace(c) || c != '[') return;
  if (in.Get(c)) {
    if (c == ']') return;
    in.Unget();
  }
  c = ',';
  for (;;) {
    if (c == ',') {
      std::string token = ReadToken(in);
      elements.push_back(JsonParser(std::string_view(token), depth + 1));
    } else if (c == ']') {
      return;
    }
    if (!in.GetSkippingSpace(c)) return;
  }
}

void JsonParser::ParseObject(std::string_view canonical, int depth) {
  type = kObject;
  Reader in(canonical);
  std::string pendingKey;
  char c;
  while (in.GetSkippingSpace(c)) {
    if (c == '"') {
      in.Unget();
      pendingKey = Unquote(ReadToken(in));
    } else if (c == ':') {
      std::string token = ReadToken(in);
      if (members.find(pendingKey) == members.end())
        members.emplace(pendingKey, JsonParser(std::string_view(token), depth + 1));
    }
  }
}

void JsonParser::WriteObject(std::ostream& out) const {
  out << '{';
  bool first = true;
  for (const auto& [key, value] : members) {
    if (!first) out << ',';
    first = false;
    out << Quote(key) << ':';
    value.Write(out);
  }
  out << '}';
}

void JsonParser::WriteArray(std::ostream& out) const {
  out << '[';
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i != 0) out << ',';
    elements[i].Write(out);
  }
  out << ']';
}

void JsonParser::WriteScalar(std::ostream& out) const { out << text; }
