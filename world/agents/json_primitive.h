#pragma once

#include <locale>
#include <sstream>
#include <string>

#include "core/json_parser.h"
#include "core/serialization.h"

// One number as a JSON scalar: ints in decimal, doubles as formatted stream
// output writes them (six significant digits, 0.5, 1e+06). Text that is not
// a number imports as 0.
template <class T>
class JsonPrimitive : public JSON {
 public:
  T value{};

  JsonPrimitive() = default;
  explicit JsonPrimitive(T value) : value(value) {}

  void Import(const JsonParser& json) override { value = json.Get<T>(); }
  JsonParser Export() const override {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    JsonParser scalar(JsonParser::kScalar);
    scalar.text = out.str();
    return scalar;
  }
};
