// Reads arbitrary bytes as a PC2 file through the scene's point-cache
// object: a file it opens must answer every read by time and by sample
// index with its header's shape or a refusal, whatever its start frame
// (NaN, huge, negative) says.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "fuzz/support/scene_manager.h"
#include "scene/core/zev_time.h"
#include "scene/geometry/zev_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZevManager* manager = fuzz::SceneManager();
  const fuzz::InputObjects inputObjects;
  const std::filesystem::path file = fuzz::FreshScratchFolder() / "c.pc2";
  fuzz::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
  ZevCache* cache = ZevCache::Create(manager, "fuzzed");
  cache->SetCacheFileFormat(ZevCache::FormatPC2);
  cache->SetCacheFileName("c.pc2", file.string().c_str());
  if (cache->OpenFileForRead()) {
    const unsigned values = cache->GetValuesPerSample();
    const unsigned samples = cache->GetSampleCount();
    fuzz::Check(values > 0 && samples > 0, "an open cache has points and samples");
    fuzz::Check(uint64_t(values) * 4u <= size, "a sample fits in the file");
    const double start = cache->GetStartFrame();
    const int64_t frame = ZevTime::GetTicksPerFrame(0);
    std::vector<int64_t> frames = {-1, 0, 1, int64_t(samples) - 1, int64_t(samples), INT32_MAX};
    if (start > -1e6 && start < 1e6) frames.push_back(int64_t(start));
    for (int64_t n : frames) {
      const ZevTime time(n * frame);
      float* read = nullptr;
      unsigned count = 0;
      if (cache->Read(&read, count, &time)) {
        fuzz::Check(read != nullptr && count == values, "a read gives one whole sample");
      } else {
        fuzz::Check(read == nullptr && count == 0, "a refused read gives nothing");
      }
    }
    std::vector<double> sample(values);
    for (unsigned index : {0u, samples - 1, samples}) {
      const bool read = cache->Read(index, sample.data(), values / 3);
      fuzz::Check(read == (index < samples), "samples below the count read, others do not");
    }
  }
  cache->Destroy();
  return 0;
}
