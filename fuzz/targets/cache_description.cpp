// Arbitrary bytes as the XML description of a geometry cache. A text that
// reads must write back (when its texts can be written at all) to a file
// that reads as the same layout, timing and channels. No network, entity
// or DTD is ever reached.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/formats/cache/cache_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CacheDescription description(CacheWideString(u"unused.xml"));
  if (!description.ReadText(reinterpret_cast<const char*>(data), size)) return 0;
  fuzz::Check(description.GetTimePerFrame() > 0, "a description read with a time per frame not above 0");
  const std::string path = (fuzz::FreshScratchFolder() / "c.xml").string();
  CacheDescription written(CacheWideString(path.c_str(), CacheWideString::kUtf8));
  written.SetCacheType(description.GetCacheType());
  written.SetTimePerFrame(description.GetTimePerFrame());
  written.SetVersion(description.GetVersion());
  if (description.HasTimeRange())
    written.SetTimeRange(description.GetStartTime(), description.GetEndTime());
  for (int i = 0; i < description.GetChannelCount(); ++i) {
    const CacheChannelDescription& channel = *description.GetChannel(i);
    written.AddChannel(channel.name, channel.dataType, channel.interpretation, channel.samplingType,
                       channel.samplingRate, channel.startTime, channel.endTime);
  }
  if (!written.Write()) return 0;
  CacheDescription again(CacheWideString(path.c_str(), CacheWideString::kUtf8));
  fuzz::Check(again.Read(), "a written description does not read");
  fuzz::Check(again.GetCacheType() == description.GetCacheType(), "the cache type changed");
  fuzz::Check(again.GetTimePerFrame() == description.GetTimePerFrame(), "the time per frame changed");
  fuzz::Check(again.GetChannelCount() == description.GetChannelCount(), "the channel count changed");
  for (int i = 0; i < again.GetChannelCount(); ++i) {
    const CacheChannelDescription& before = *description.GetChannel(i);
    const CacheChannelDescription& after = *again.GetChannel(i);
    fuzz::Check(before.name == after.name, "a channel name changed");
    fuzz::Check(before.dataType == after.dataType, "a channel type changed");
    fuzz::Check(before.samplingRate == after.samplingRate && before.startTime == after.startTime &&
                    before.endTime == after.endTime,
                "a channel's sampling changed");
  }
  return 0;
}
