// Time texts: any text either sets the time or leaves it unchanged, and a
// time read from text writes back to a text that reads as the same time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_time_mode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int mode = data[0] % eZevTimeModeCount;
  const int protocol = data[1] % 3;
  // The reader takes a terminated text; bytes after a zero are ignored.
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  const ZevTime before(123456789);
  ZevTime time = before;
  if (!time.SetTimeString(text.c_str(), mode, protocol)) {
    fuzz::Check(time == before, "a refused time text changed the time");
    return 0;
  }

  char written[64];
  std::memset(written, 'X', sizeof written);
  time.GetTimeString(written, sizeof written, 5, mode, protocol);
  fuzz::Check(std::memchr(written, 0, sizeof written) != nullptr, "the written time text is not terminated");
  for (int element = 1; element <= 6; ++element) {
    char piece[8];
    time.GetTimeString(piece, sizeof piece, element, mode, protocol);
    fuzz::Check(std::memchr(piece, 0, sizeof piece) != nullptr, "a cut time text is not terminated");
  }
  (void)time.GetTimeStringElements(0, 5, mode, protocol);
  if (written[0] == '\0') return 0;

  ZevTime reread;
  fuzz::Check(reread.SetTimeString(written, mode, protocol), "a written time text is refused: " + std::string(written));
  fuzz::Check(reread == time, "a written time text reads as another time: " + std::string(written));
  return 0;
}
