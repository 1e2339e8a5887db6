// Messages keep every value as Base64 text. Any stored text decodes or is
// refused without writing past the buffer, decoded bytes encode back to a
// text that decodes to them, and a message returns the bytes it was given.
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

void DecodeAndReencode(const std::string& text) {
  const int capacity = static_cast<int>(text.size() / 4 * 3);
  // Exactly the room the decoder may use, so the sanitizer sees any overrun.
  std::vector<char> buffer(static_cast<size_t>(capacity) + 1);
  const int produced = ZevBase64Decode(text.c_str(), buffer.data(), capacity);
  if (produced < 0) return;
  fuzz::Check(produced <= capacity, "the decoder produced more bytes than the buffer holds");

  ZevString encoded;
  fuzz::Check(ZevBase64Encode(buffer.data(), produced, encoded) >= 0, "decoded bytes cannot be encoded");
  std::vector<char> again(static_cast<size_t>(encoded.GetLength() / 4 * 3) + 1);
  const int reproduced = ZevBase64Decode(encoded.Buffer(), again.data(), static_cast<int>(again.size()));
  fuzz::Check(reproduced == produced && std::memcmp(again.data(), buffer.data(), static_cast<size_t>(produced)) == 0,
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
  DecodeAndReencode(text.c_str());  // the decoders read up to the first zero
  DecodeStoredValues(text);
  MessageRoundTrip(data, size);
  return 0;
}
