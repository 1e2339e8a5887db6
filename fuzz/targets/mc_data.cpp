// Arbitrary bytes as the data file of an MC cache, once as the one file of
// a one-file cache and once as the frame-0 file of a per-frame cache, with
// a fixed description of one channel of every stored type. Every channel's
// times are loaded from the bytes and every sample is read, exactly and
// between times. Counts from the bytes must never size a buffer the data
// cannot fill, read outside it or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/cache/mc_cache_file.h"

namespace {

std::string McDataDescription(const char* type, const char* sampling) {
  std::string text = "<Raviziru_Cache_File><cacheType Type=\"";
  text += type;
  // Neither "mcc" nor "mcx": the width comes from the file's first bytes.
  text += "\" Format=\"any\"/><cacheTimePerFrame TimePerFrame=\"250\"/><Channels>";
  const char* const kChannels[][2] = {
      {"d", "DoubleArray"}, {"dv", "DoubleVectorArray"}, {"i", "Int32Array"}, {"f", "UnknownData"},
      {"fv", "FloatVectorArray"}};
  for (const auto& channel : kChannels) {
    text += std::string("<c ChannelName=\"") + channel[0] + "\" ChannelType=\"" + channel[1] +
            "\" ChannelInterpretation=\"x\" SamplingType=\"" + sampling +
            "\" SamplingRate=\"250\" StartTime=\"0\" EndTime=\"0\"/>";
  }
  return text + "</Channels></Raviziru_Cache_File>";
}

void ReadEveryChannel(MCCacheFile& cache) {
  cache.PrepareChannelData(true);
  for (int channel = 0; channel < cache.GetChannelCount(); ++channel) {
    const int samples = cache.GetChannelSampleCount(channel);
    for (int n = 0; n < samples && n < 32; ++n) {
      int time = 0;
      if (!cache.GetChannelDataTime(channel, n, time)) continue;
      for (int at : {time, time + 100}) {
        unsigned points = 0;
        if (!cache.GetChannelPointCount(channel, at, points)) continue;
        // 24 bytes a point at most: three doubles.
        std::vector<double> buffer(size_t(points) * 3u + 1u);
        unsigned read = points;
        if (cache.ReadChannel(channel, at, buffer.data(), read))
          fuzz::Check(read == points, "a read gave another count than the one asked");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = fuzz::FreshScratchFolder();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string folderText = folder.string() + "/";
  fuzz::WriteFile(folder / "one.xml", McDataDescription("OneFile", "Irregular"));
  fuzz::WriteFile(folder / "one.mc", bytes);
  fuzz::WriteFile(folder / "frames.xml", McDataDescription("OneFilePerFrame", "Regular"));
  fuzz::WriteFile(folder / "framesFrame0.mc", bytes);
  for (const char* base : {"one", "frames"}) {
    MCCacheFile cache;
    if (cache.OpenForRead(base, folderText.c_str())) ReadEveryChannel(cache);
  }
  return 0;
}
