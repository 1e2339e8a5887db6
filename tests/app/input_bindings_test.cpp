/*
 * Checks how a JSON list of bindings becomes a map from action to key or button code, and how such
 * a map is written back as JSON text.
 */
#include "app/input_bindings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReadBindings, ReadsEachEntryAsIntegers) {
  struct Case {
    const char* array;
    // Action first, then code: {1, 38} is action 1 bound to key 38.
    BindingMap expected;
  } cases[] = {
      {R"([{"key":87,"action":1},{"key":38,"action":1}])", {{1, 38}}},  // the later entry wins
      {R"([{"key":"87","action":"4"}])", {{4, 87}}},                     // quoted numbers
      {R"([{"key":3.7,"action":2}])", {{2, 3}}},                         // reading stops at the dot
      {R"([{"action":8}])", {{8, 0}}},                                   // no key: key 0
      {R"([{"key":65}])", {{0, 65}}},                                    // no action: action 0
      {R"([{"key":"W","action":1}])", {{1, 0}}},                         // not a number: 0
      {R"([{"key":32,"action":64},{"key":87,"action":1}])", {{1, 87}, {64, 32}}},
      {R"({"key":87,"action":1})", {}},                                  // not an array
      {"[]", {}},
  };
  for (const Case& c : cases) {
    // A mismatch doesn't stop the loop, so the array is printed to tell which case failed.
    EXPECT_EQ(ReadBindings(JsonParser(std::string(c.array)), "key"), c.expected) << c.array;
  }
}

TEST(ReadBindings, MouseBindingsUseTheButtonField) {
  // The second entry has a "key" but no "button", so action 4 gets 0, not 1.
  const JsonParser array(std::string(R"([{"button":3,"action":128},{"key":1,"action":4}])"));
  EXPECT_EQ(ReadBindings(array, "button"), (BindingMap{{4, 0}, {128, 3}}));
}

TEST(WriteKeyBindings, WritesActionAndKeyInAscendingOrderOfAction) {
  // Given as 32, 1, 4, so the ascending output can't merely echo the order of the list.
  EXPECT_EQ(WriteKeyBindings({{32, 162}, {1, 87}, {4, 32}}).ToString(),
            R"([{"action":1,"key":87},{"action":4,"key":32},{"action":32,"key":162}])");
  EXPECT_EQ(WriteKeyBindings({}).ToString(), "[]");
}

}  // namespace
