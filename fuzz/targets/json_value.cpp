// The JSON value reader: any text parses (the reader is lenient by design),
// and what it writes back parses to the same value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/json_parser.h"
#include "fuzz/support/fuzz_input.h"

namespace {

// Walks the value with the typed reads the game uses on configuration.
void ReadEverything(const JsonParser& value, int depth) {
  if (depth > 300) return;
  (void)value.Get<int>();
  (void)value.Get<float>();
  (void)value.Get<bool>();
  (void)JsonParser::Unquote(value.text);
  for (const std::string& key : value.GetKeys()) ReadEverything(value.Get(key), depth + 1);
  for (const JsonParser& element : value.GetArray()) ReadEverything(element, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const JsonParser value(text);
  ReadEverything(value, 0);

  const std::string written = value.ToString();
  const JsonParser reread(written);
  fuzz::Check(reread.ToString() == written, "written JSON reads back as a different value: " + written);

  // A text stored as a string member reads back as that very text.
  JsonParser holder;
  holder.SetString("text", text);
  const JsonParser storedBack(holder.ToString());
  fuzz::Check(JsonParser::Unquote(storedBack.Get("text").text) == text, "a string member does not round-trip");
  return 0;
}
