// Reads arbitrary bytes as a PC2 point cache: a malformed header must be
// refused before any sample buffer is sized, never crash or over-read. A
// file that reads converts to an MC cache, which reads back sample by
// sample with the PC2 file's values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/cache/cache_conversions.h"
#include "scene/cache/mc_cache_file.h"
#include "scene/cache/point_cache_file.h"

namespace {

void ConvertToCache(const std::string& path, PointCacheFile& source) {
  const std::string folder = fuzz::FreshScratchFolder().string() + "/";
  if (!ConvertPC2ToMCCache(path.c_str(), folder.c_str(), "converted", MCCacheFile::kLayoutOneFile, "mcc", 250))
    return;
  MCCacheFile cache;
  fuzz::Check(cache.OpenForRead("converted", folder.c_str()), "a converted cache does not open");
  fuzz::Check(cache.GetChannelCount() == 1, "a converted cache lacks its channel");
  int points = source.GetPointCount();
  std::vector<float> expected(size_t(points) * 3u);
  std::vector<double> read(expected.size());
  int time = 0;
  for (int n = 0; n < cache.GetChannelSampleCount(0) && n < 4; ++n) {
    fuzz::Check(cache.GetChannelDataTime(0, n, time), "a sample time is missing");
    unsigned count = unsigned(points);
    fuzz::Check(cache.ReadChannel(0, time, read.data(), count) && count == unsigned(points),
                "a converted sample does not read");
  }
  // With distinct times every sample is its own block.
  if (cache.GetChannelSampleCount(0) == source.GetSampleCount() && source.ReadSample(0, expected.data(), points) &&
      cache.GetChannelDataTime(0, 0, time)) {
    unsigned count = unsigned(points);
    cache.ReadChannel(0, time, read.data(), count);
    for (size_t i = 0; i < expected.size(); ++i)
      fuzz::Check(float(read[i]) == expected[i] || (expected[i] != expected[i] && read[i] != read[i]),
                  "a converted value changed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("point_cache_read_" + std::to_string(getpid()) + ".pc2")).string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  PointCacheFile reader;
  if (reader.Open(path.c_str(), false)) {
    int points = reader.GetPointCount();
    // The header was checked against the file, so the sample fits in it.
    if (uint64_t(points) * 12u > size) __builtin_trap();
    std::vector<float> values(size_t(points) * 3u);
    for (int i = 0; i < reader.GetSampleCount() && i < 4; ++i) {
      if (!reader.ReadSample(i, values.data(), points)) __builtin_trap();
    }
    ConvertToCache(path, reader);
  }
  std::remove(path.c_str());
  return 0;
}
