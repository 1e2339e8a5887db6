#pragma once

#include <cstddef>
#include <istream>
#include <locale>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The program's one JSON value: an object, an array, a scalar kept as its
// token text (a string scalar keeps its quotes), or a null.
//
// The reader is lenient and never fails: "/" starts a comment to the end of
// the line, white space outside strings is dropped (even inside numbers),
// stray characters are skipped, a missing bracket is tolerated, the first of
// two equal keys wins, and anything missing reads as an empty object whose
// typed reads give 0 or false. Inside strings only \" and \\ are escapes.
// The writer emits compact text with object members in key order.
class JsonParser {
 public:
  enum Type : int { kObject = 0, kArray = 1, kScalar = 2, kNull = 3 };

  int type = kObject;
  std::map<std::string, JsonParser> members;  // for objects
  std::vector<JsonParser> elements;           // for arrays
  std::string text;                           // for scalars: the token text

  JsonParser() = default;
  explicit JsonParser(int type);
  // Parses the text; an empty text gives an empty object.
  JsonParser(const std::string& json);
  // Parses everything left in the stream; a stream that failed (a file that
  // did not open) gives an empty object.
  explicit JsonParser(std::istream& in);

  // Copies the tag and only the part the tag selects.
  JsonParser(const JsonParser& other);
  JsonParser(JsonParser&&) noexcept = default;
  // Copies the tag and all three parts.
  JsonParser& operator=(const JsonParser& other);
  JsonParser& operator=(JsonParser&&) noexcept = default;

  // Copy of the member; an empty object when absent or not an object.
  JsonParser Get(const std::string& key) const;
  bool HasMember(std::string key) const;
  std::vector<std::string> GetKeys() const;
  // Copy of the element; throws std::out_of_range outside the elements.
  JsonParser At(int index) const;
  std::size_t Size() const;
  // Copies of the elements; empty unless this is an array.
  std::vector<JsonParser> GetArray() const;

  // Reads this value's unquoted text as T (int, unsigned, float, double,
  // bool ...): 0 (false) when the text does not begin with a T. Booleans read
  // only as the word true.
  template <class T>
  T Get() const;
  // Get(key).Get<T>().
  template <class T>
  T Get(const std::string& key) const {
    return Get(key).Get<T>();
  }

  // The member becomes the string (quoted and escaped).
  void SetString(const std::string& key, const std::string& value);
  // The member becomes the value written as text (booleans as true/false;
  // floating point with six significant digits) and parsed back; for a
  // JsonParser, its written text parsed back.
  template <class T>
  void Set(const std::string& key, const T& value);
  // Like Set, without boolalpha (booleans as 1/0). The element must exist.
  template <class T>
  void SetAt(int index, const T& value);
  // Appends the string (quoted and escaped) / a copy of the value.
  void Append(const std::string& value);
  void Append(const JsonParser& value);
  void AppendString(const std::string& value) { Append(value); }
  void AppendValue(const JsonParser& value) { Append(value); }
  void SetType(int newType) { type = newType; }

  // Compact text: no white space; a null writes as null.
  void Write(std::ostream& out) const;
  std::string ToString() const;

  // s between double quotes, with " and \ escaped.
  static std::string Quote(const std::string& s);
  // s without one leading and one trailing double quote (each only where
  // present); a quoted text also has its escapes undone.
  static std::string Unquote(const std::string& s);

 private:
  JsonParser(std::string_view json, int depth);
  template <class T>
  static std::string Format(const T& value, bool boolalpha);

  void Parse(std::string_view json, int depth);
  void ParseArray(std::string_view canonical, int depth);
  void ParseObject(std::string_view canonical, int depth);
  void WriteObject(std::ostream& out) const;
  void WriteArray(std::ostream& out) const;
  void WriteScalar(std::ostream& out) const;
};

template <class T>
T JsonParser::Get() const {
  std::istringstream in(Unquote(text));
  in.imbue(std::locale::classic());
  in >> std::boolalpha;
  T value{};
  in >> value;
  return value;
}

template <class T>
std::string JsonParser::Format(const T& value, bool boolalpha) {
  static_assert(std::is_arithmetic_v<T>, "JsonParser: use SetString for text and Set for values");
  std::ostringstream out;
  out.imbue(std::locale::classic());
  if (boolalpha) out << std::boolalpha;
  out << value;
  return out.str();
}

template <class T>
void JsonParser::Set(const std::string& key, const T& value) {
  if constexpr (std::is_same_v<T, JsonParser>) {
    std::string written = value.ToString();  // first: value may be this
    members[key] = JsonParser(written);
  } else {
    members[key] = JsonParser(Format(value, true));
  }
}

template <class T>
void JsonParser::SetAt(int index, const T& value) {
  if (index < 0 || static_cast<std::size_t>(index) >= elements.size())
    throw std::out_of_range("invalid vector<T> subscript");
  elements[static_cast<std::size_t>(index)] = JsonParser(Format(value, false));
}
