// Grid maps: the stored header reads back exactly as written, a short or
// damaged one leaves the map as it was, and sampling a map the header sized
// stays inside it for any position.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/map.h"
#include "fuzz/support/fuzz_input.h"

namespace {

constexpr size_t kHeaderBytes = 16;
// Keeps a sampled map small however large the header says it is.
constexpr std::int32_t kLargestSampledSide = 64;

float TakeFloat(const uint8_t*& data, size_t& size) {
  float value = 0;
  if (size < sizeof value) return value;
  std::memcpy(&value, data, sizeof value);
  data += sizeof value;
  size -= sizeof value;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Map<float> map(3, 2);
  map.header = {7, 8, 9, 10};
  const auto untouched = map.header;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), std::min(size, kHeaderBytes)));
  try {
    map.Read(in);
  } catch (const std::runtime_error&) {
    fuzz::Check(map.header == untouched, "a refused header changed the map");
    return 0;
  }
  fuzz::Check(map.header[2] >= 0 && map.header[3] >= 0, "a negative size was accepted");

  std::ostringstream out;
  map.Write(out);
  fuzz::Check(out.str() == std::string(reinterpret_cast<const char*>(data), kHeaderBytes),
              "the header does not write back as read");

  // Sample a grid of the header's size, clamped the way the terrain does.
  const std::int32_t cellsX = std::min(map.header[2], kLargestSampledSide);
  const std::int32_t cellsY = std::min(map.header[3], kLargestSampledSide);
  map.Resize(cellsX, cellsY);
  for (std::int32_t x = 0; x <= cellsX; ++x)
    for (std::int32_t y = 0; y <= cellsY; ++y) map.samples[x][y] = static_cast<float>(x * 3 - y);
  const GridSample sample = [&map, cellsX, cellsY](int x, int y) {
    return map.samples[static_cast<size_t>(std::clamp(x, 0, cellsX))][static_cast<size_t>(std::clamp(y, 0, cellsY))];
  };
  data += kHeaderBytes;
  size -= kHeaderBytes;
  while (size >= 2 * sizeof(float)) {
    const float x = TakeFloat(data, size);
    const float y = TakeFloat(data, size);
    const float value = SampleBilinear(x, y, sample);
    if (std::isfinite(x) && std::isfinite(y) && x >= 0 && y >= 0 && x <= cellsX && y <= cellsY) {
      // Inside the grid the surface lies between the lowest and highest sample.
      fuzz::Check(value >= -cellsY - 0.01f && value <= 3.0f * cellsX + 0.01f, "bilinear value outside the samples");
    }
    (void)SampleGradient(x, y, sample);
    const int gridX = std::isfinite(x) ? static_cast<int>(std::clamp(x, 0.0f, float(cellsX))) : 0;
    const int gridY = std::isfinite(y) ? static_cast<int>(std::clamp(y, 0.0f, float(cellsY))) : 0;
    const std::array<float, 3> normal = SampleNormal(gridX, gridY, sample);
    fuzz::Check(normal[1] > 0, "a finite grid gave a normal that does not point up");
  }
  return 0;
}
