// Base64 text from files and messages. Any text decodes or is refused
// without writing past the buffer, whatever buffer size the input asks for
// (the first byte picks it); bytes decoded before a "=" encode back to a
// text that decodes to them; a message returns the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_base64.h"
#include "scene/core/zev_message.h"
#include "scene/core/zev_string.h"

namespace {

void DecodeAndReencode(const std::string& text, int shortfall) {
  const int length = static_cast<int>(text.size());
  // From the room the rule asks for to a few bytes less.
  const int capacity = length / 4 * 3 - shortfall;
  if (capacity < 0) return;
  // Exactly that room, so the sanitizer sees any overrun.
  std::vector<char> buffer(static_cast<size_t>(capacity));
  const int produced = ZevBase64::Decode(text.data(), length, buffer.data(), capacity);
  if (produced < 0) return;
  fuzz::Check(length == 0 || shortfall == 0, "a buffer below the size rule was accepted");
  fuzz::Check(produced <= capacity, "the decoder produced more bytes than the buffer holds");
  const size_t pad = text.find('=');
  const size_t used = pad == std::string::npos ? text.size() : pad;
  fuzz::Check(produced == static_cast<int>(used * 6 / 8), "the byte count does not follow the text before the pad");

  ZevString encoded;
  fuzz::Check(ZevBase64::EncodeToString(buffer.data(), produced, encoded) >= 0, "decoded bytes cannot be encoded");
  std::vector<char> again(static_cast<size_t>(encoded.GetLength() / 4 * 3) + 1);
  const int reproduced = ZevBase64::DecodeString(encoded.Buffer(), again.data(), static_cast<int>(again.size()));
  fuzz::Check(reproduced == produced &&
                  (produced == 0 || std::memcmp(again.data(), buffer.data(), static_cast<size_t>(produced)) == 0),
              "re-encoded bytes decode differently");
}

void DecodeStoredValues(const std::string& text) {
  const ZevString stored(text.c_str());
  ZevString asText;
  int asInt = 0;
  double asDouble = 0;
  char asChar = 0;
  (void)ZevMessage::DecodeValue(stored, asText);
  (void)ZevMessage::DecodeValue(stored, asInt);
  (void)ZevMessage::DecodeValue(stored, asDouble);
  (void)ZevMessage::DecodeValue(stored, asChar);
  char* bytes = nullptr;
  int size = 0;
  if (ZevMessage::DecodeValue(stored, bytes, size)) ZevFree(bytes);
}

void MessageRoundTrip(const uint8_t* data, size_t size) {
  ZevMessage message("Fuzz:Message");
  fuzz::Check(message.SetValue("bytes", data, static_cast<int>(size)), "a message refused a block of bytes");
  char* bytes = nullptr;
  int length = 0;
  fuzz::Check(message.GetValue("bytes", bytes, length), "a message lost a stored block");
  fuzz::Check(length == static_cast<int>(size) && std::memcmp(bytes, data, size) == 0,
              "a message returned other bytes than it was given");
  ZevFree(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int shortfall = size > 0 ? data[0] % 4 : 0;
  DecodeAndReencode(size > 0 ? text.substr(1) : text, shortfall);
  DecodeStoredValues(text);
  MessageRoundTrip(data, size);
  return 0;
}
