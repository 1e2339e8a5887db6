// Reads arbitrary bytes as a PC2 point cache: a malformed header must be
// refused before any sample buffer is sized, never crash or over-read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "scene/cache/point_cache_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/point_cache_read_" + std::to_string(getpid()) + ".pc2";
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
  }
  std::remove(path.c_str());
  return 0;
}
