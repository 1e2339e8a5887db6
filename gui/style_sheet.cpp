#include "gui/style.h"
#include "gui/white_space.h"

namespace GUI {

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
        else if (!IsWhiteSpace(c)) selector.push_back(c);
        break;
      case State::Property:
        if (c == ':') {
          state = State::Value;
        } else if (c == '}') {
          selector.clear();
          state = State::Selector;
        } else if (!IsWhiteSpace(c)) {
          property.push_back(c);
        }
        break;
      case State::Value:
        if (c == ';') {
          sheet[selector][property] = TrimWhiteSpace(value);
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
