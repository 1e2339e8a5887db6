// Time texts: any text either sets the time or leaves it unchanged, and a
// time read from text writes back to a text that reads as the same time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_time_mode.h"

namespace {

constexpr int64_t kLargestExactFrame = 1000000;

}  // namespace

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
  // The full form the reader takes: element 4 (time code or frame count),
  // or element 6 (with the residual in parentheses) when there is one.
  const int element = time.GetResidual(mode) == 0 ? 4 : 6;
  time.GetTimeString(written, sizeof written, element, mode, protocol);
  fuzz::Check(std::memchr(written, 0, sizeof written) != nullptr, "the written time text is not terminated");
  for (int element = 1; element <= 6; ++element) {
    char piece[8];
    time.GetTimeString(piece, sizeof piece, element, mode, protocol);
    fuzz::Check(std::memchr(piece, 0, sizeof piece) != nullptr, "a cut time text is not terminated");
  }
  (void)time.GetTimeStringElements(0, 5, mode, protocol);
  // The reader takes at most 18 characters; longer texts (hours beyond 999)
  // are written but cannot be read.
  if (written[0] == '\0' || std::strlen(written) > 18) return 0;
  // Where a second is not a whole number of frames and fields of ticks
  // (96 frames per second add 481105812.5 ticks a frame, truncated), times
  // drift from their frame count and field by design; the read-back check
  // holds only where both are exact, and below the drift of large counts.
  const int64_t frameTicks = ZevTime::GetTicksPerFrame(mode);
  const bool exact = frameTicks > 0 && frameTicks % 2 == 0 && ZevTime::kTicksPerSecond % frameTicks == 0;
  const int64_t frames = time.GetFrameCount(mode);
  // Negative times are written as the magnitude of a frame and the residual
  // counted up from the frame below ("- 2 (70)" is -2.3 frames), so a time
  // just above a frame boundary writes as the frame above it: checked only
  // for times from zero up.
  if (!exact || frames > kLargestExactFrame || time.Get() < 0) return 0;

  // The residual is written in whole percent of a frame: the time read
  // back lies within one percent of a frame of the time written.
  ZevTime reread;
  fuzz::Check(reread.SetTimeString(written, mode, protocol), "a written time text is refused: " + std::string(written));
  const int64_t apart = reread.Get() > time.Get() ? reread.Get() - time.Get() : time.Get() - reread.Get();
  fuzz::Check(apart <= frameTicks / 100 + 1, "a written time text reads as another time: " + std::string(written));
  return 0;
}
