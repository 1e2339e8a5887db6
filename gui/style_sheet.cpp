#include "gui/style.h"

namespace GUI {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// Three states: selector, property name, value. White space vanishes from
// selectors and names; every declaration must end with ";" (an unfinished
// one at the end of the text is dropped).
StyleSheet ParseStyleSheet(const std::string& text) {
  enum class State { Selector, Property, Value };
  StyleSheet sheet;
  State state = State::Selector;
  std::string selector, property, value;
  for (char c : text) {
    switch (state) {
      case State::Selector:
        if (c == '{') state = State::Property;
        else if (!IsSpace(c)) selector.push_back(c);
        break;
      case State::Property:
        if (c == ':') {
          state = State::Value;
        } else if (c == '}') {
          selector.clear();
          state = State::Selector;
        } else if (!IsSpace(c)) {
          property.push_back(c);
        }
        break;
      case State::Value:
        if (c == ';') {
          sheet[selector][property] = Trim(value);
          property.clear();
          value.clear();
          state = State::Property;
        } else {
          value.push_back(c);
        }
        break;
    }
  }
  return sheet;
}

}  // namespace GUI
