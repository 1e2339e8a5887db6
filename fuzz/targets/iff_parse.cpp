// Arbitrary bytes as an IFF file of both widths: the parse loop with a
// handler that reads every chunk whole, and a walk through every group with
// whole-chunk reads, from a file and from an exactly sized memory region.
// Sizes from the bytes must never read outside the data, allocate beyond
// it, nest without bound or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "scene/core/zev_alloc.h"
#include "scene/formats/iff/aw_iff_file.h"
#include "scene/formats/iff/iff_engine.h"

namespace {

class ReadEveryChunk : public awIffHandler {
public:
  explicit ReadEveryChunk(size_t inputSize) : mInputSize(inputSize) {}
  int Callback3(awIffFile* file, awIffTag, int32_t size) override {
    if (size <= 0) return 0;
    // The engine has already checked the size against the group's room.
    void* data = file->ReadChunkData(size);
    if (data && size_t(size) > mInputSize) fuzz::Check(false, "a chunk larger than the input was read whole");
    return 0;
  }

private:
  size_t mInputSize;
};

void WalkLevel(FlStream* stream, int depth) {
  fuzz::Check(depth <= 64, "nesting went past 64 levels");
  for (;;) {
    uint32_t tag = 0;
    int64_t size = 0;
    if (void* data = FlReadChunkAlloc(stream, &tag, &size)) {
      ZevFree(data);
      continue;
    }
    if (FlEnterGroup(stream, nullptr, nullptr) != 0) return;
    WalkLevel(stream, depth + 1);
    if (FlLeaveGroup(stream) != 0) return;
  }
}

void ParseStream(awIffFileWidth& file, size_t inputSize) {
  ReadEveryChunk handler(inputSize);
  file.fHandler = &handler;
  file.Parse();
  file.fHandler = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("iff_parse_" + std::to_string(getpid()) + ".iff")).string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  for (int width : {4, 8}) {
    awIffFile4 narrow;
    awIffFile8 wide;
    awIffFileWidth& file = width == 8 ? static_cast<awIffFileWidth&>(wide) : narrow;
    if (file.Open(path.c_str(), "r", 0, 0)) {
      ParseStream(file, size);
      if (file.Reopen(nullptr, "r")) WalkLevel(file.Stream(), 0);
      file.Close();
    }
  }

  // The same bytes as a memory region: chunk data then points into it.
  if (size > 0) {
    std::vector<uint8_t> region(data, data + size);
    FlSetOption(kFlOptionSpecialNames, 1);
    const std::string name =
        "mem:" + std::to_string(reinterpret_cast<uintptr_t>(region.data())) + "," + std::to_string(size);
    for (int width : {4, 8}) {
      awIffFile4 narrow;
      awIffFile8 wide;
      awIffFileWidth& file = width == 8 ? static_cast<awIffFileWidth&>(wide) : narrow;
      if (file.Open(name.c_str(), "r", 0, 0)) {
        WalkLevel(file.Stream(), 0);
        if (file.Reopen(nullptr, "r")) ParseStream(file, size);
        file.Close();
      }
    }
    FlSetOption(kFlOptionSpecialNames, 0);
  }
  std::remove(path.c_str());
  return 0;
}
