/*
 * Checks the Map and HeightMap grids, the 16-byte header they read and write, and the free
 * functions that sample a grid through a callback. A grid has one more row and column of samples
 * than it has cells. For the sampling functions RecordingGrid supplies the heights and logs each
 * request, so the tests fix which points are asked for, how often and in what order, besides the
 * result.
 */
#include "core/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

namespace {

TEST(Map, NewHeightMapHoldsZeroSamples) {
  HeightMap map(4, 3.5f, 0.5f, 2);
  ASSERT_EQ(map.samples.size(), 5u);
  for (const auto& row : map.samples) EXPECT_EQ(row, std::vector<float>(5, 0.0f));
  EXPECT_EQ(map.header, (std::array<std::int32_t, 4>{0, 0, 4, 4}));
  EXPECT_EQ(map.cellsX, 4);
  EXPECT_EQ(map.cellsY, 4);
  EXPECT_EQ(map.cellCount, 16);
  EXPECT_EQ(map.deviation, (std::array<float, 3>{3.5f, 3.5f, 3.5f}));
  EXPECT_EQ(map.deviationDecrease, 0.5f);
  EXPECT_EQ(map.zoom, 2);
}

TEST(Map, ResizeKeepsSamplesInRangeAndTrimsRows) {
  HeightMap map(4, 1, 1, 0);
  // The value names its indices and is never 0, so a kept sample cannot pass for a freshly filled
  // one: [2][3] holds 24.
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) map.samples[i][j] = static_cast<float>(10 * i + j + 1);

  map.Resize(2, 3);
  ASSERT_EQ(map.samples.size(), 3u);
  for (int i = 0; i <= 2; ++i) {
    ASSERT_EQ(map.samples[i].size(), 4u);
    // Shrinking must also give back the memory of the cut columns, not just shorten the rows.
    EXPECT_EQ(map.samples[i].capacity(), 4u);
    for (int j = 0; j <= 3; ++j) EXPECT_EQ(map.samples[i][j], 10 * i + j + 1);
  }
  EXPECT_EQ(map.cellCount, 6);
  EXPECT_EQ(map.header, (std::array<std::int32_t, 4>{0, 0, 4, 4}));  // untouched

  map.Resize(4, 4);
  ASSERT_EQ(map.samples.size(), 5u);
  for (int i = 0; i <= 4; ++i) {
    ASSERT_EQ(map.samples[i].size(), 5u);
    // Samples cut off by the smaller size do not return: [2][3] is still 24, but [2][4], once 25,
    // is now 0.
    for (int j = 0; j <= 4; ++j) EXPECT_EQ(map.samples[i][j], i <= 2 && j <= 3 ? 10 * i + j + 1 : 0.0f);
  }

  Map<int> square, rect;
  square.ResizeSquare(3);
  rect.Resize(3, 3);
  EXPECT_EQ(square.samples, rect.samples);
  EXPECT_EQ(square.cellCount, 9);
  EXPECT_THROW(square.Resize(-1, 2), std::invalid_argument);
}

TEST(Map, RecordsAreValueInitialised) {
  struct Record {
    int a = 7;
    float b = 0;
  };
  Map<Record> map(1, 2);
  ASSERT_EQ(map.samples.size(), 2u);
  ASSERT_EQ(map.samples[1].size(), 3u);
  // The 7 shows that new samples are built with the record's own member defaults rather than
  // filled with zero bytes.
  EXPECT_EQ(map.samples[1][2].a, 7);
  EXPECT_EQ(map.header, (std::array<std::int32_t, 4>{0, 0, 1, 2}));
}

TEST(Map, HeaderRoundTripsAsSixteenLittleEndianBytes) {
  Map<float> map(2, 3);
  map.header = {-5, 258, 2, 3};
  std::ostringstream out;
  map.Write(out);
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 16u);
  // -5 is FB FF FF FF in two's complement, and 258 is 0x102, so its low byte 02 comes first. The
  // length 8 is passed because the literal contains zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\xFB\xFF\xFF\xFF\x02\x01\x00\x00", 8));

  Map<float> read;
  std::istringstream in(bytes);
  read.Read(in);
  EXPECT_EQ(read.header, map.header);
  EXPECT_TRUE(read.samples.empty());  // the stored form carries no samples
}

TEST(Map, ShortOrCorruptHeaderIsAnErrorAndChangesNothing) {
  Map<float> original(1, 1);
  std::ostringstream out;
  original.Write(out);
  const std::string good = out.str();

  std::string negative = good;
  // The width is the third 32-bit value, bytes 8 to 11, and its last byte holds the sign.
  negative[11] = '\xFF';  // width becomes negative
  for (const std::string& bad : {std::string(), good.substr(0, 15), negative}) {
    Map<float> map(2, 2);
    // The nines differ from anything in the inputs, so a header stored in part before the failure
    // would show.
    map.header = {9, 9, 9, 9};
    std::istringstream in(bad);
    EXPECT_THROW(map.Read(in), std::runtime_error) << bad.size();
    EXPECT_EQ(map.header, (std::array<std::int32_t, 4>{9, 9, 9, 9}));
  }
}

TEST(Map, WriteToAFailedStreamThrows) {
  Map<float> map(1);
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  EXPECT_THROW(map.Write(out), std::runtime_error);
}

// A grid function that records every index pair it is asked for.
struct RecordingGrid {
  std::function<float(int, int)> values;
  std::vector<std::pair<int, int>> calls;
  // The returned function points back at this object, so the grid must stay in place while it is
  // in use. Requests pile up in calls until a test clears them.
  GridSample Function() {
    return [this](int x, int y) {
      calls.emplace_back(x, y);
      return values(x, y);
    };
  }
};

using Calls = std::vector<std::pair<int, int>>;

TEST(Map, SampleBilinear) {
  // In 64 bits: the out-of-range case below asks for index INT_MIN.
  RecordingGrid grid{[](int x, int y) { return static_cast<float>(std::int64_t{x} * 10 + y); }, {}};
  // With two whole coordinates the sample is taken directly, in a single request.
  EXPECT_EQ(SampleBilinear(2, 3, grid.Function()), 23);
  EXPECT_EQ(grid.calls, (Calls{{2, 3}}));

  grid.calls.clear();
  EXPECT_FLOAT_EQ(SampleBilinear(2.5f, 3, grid.Function()), (23 + 33) / 2.0f);
  // Only x lies between samples. The lower and upper row are then both 3, so each point is asked
  // for twice.
  EXPECT_EQ(grid.calls, (Calls{{2, 3}, {2, 3}, {3, 3}, {3, 3}}));

  grid.calls.clear();
  // The heights 10x + y are linear, so interpolation is exact: 12.5 + 0.5 = 13.
  EXPECT_FLOAT_EQ(SampleBilinear(1.25f, 0.5f, grid.Function()), 12.5f + 0.5f);
  EXPECT_EQ(grid.calls, (Calls{{1, 0}, {1, 1}, {2, 0}, {2, 1}}));

  grid.calls.clear();
  EXPECT_FLOAT_EQ(SampleBilinear(-0.5f, 0, grid.Function()), -5);
  // The lower index is rounded down, not toward zero: -0.5 lies between -1 and 0, and the mean of
  // -10 and 0 is -5.
  EXPECT_EQ(grid.calls, (Calls{{-1, 0}, {-1, 0}, {0, 0}, {0, 0}}));

  grid.calls.clear();
  // 1e20 does not fit an int. Only the index asked for is checked here, not the result.
  SampleBilinear(1e20f, 0.5f, grid.Function());
  EXPECT_EQ(grid.calls[0].first, std::numeric_limits<int>::min());

  EXPECT_THROW(SampleBilinear(0.5f, 0.5f, GridSample()), std::bad_function_call);
}

TEST(Map, SampleGradient) {
  RecordingGrid alongX{[](int x, int) { return static_cast<float>(x); }, {}};
  EXPECT_EQ(SampleGradient(0.5f, 0.5f, alongX.Function()), (std::array<float, 2>{1, 0}));
  // The corners are requested going round the cell, not row by row.
  EXPECT_EQ(alongX.calls, (Calls{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  // At a whole x both sides of the cell fall on the same column, so the slope along x is 0
  // although the heights rise.
  EXPECT_EQ(SampleGradient(1, 0.5f, alongX.Function()), (std::array<float, 2>{0, 0}));

  RecordingGrid slope{[](int x, int y) { return static_cast<float>(3 * x - 2 * y + x * y); }, {}};
  std::array<float, 2> g = SampleGradient(0.25f, 0.75f, slope.Function());
  // For 3x - 2y + xy the slope along x is 3 + y = 3.75, and along y it is -2 + x = -1.75.
  EXPECT_FLOAT_EQ(g[0], 3 + 0.75f);  // d/dx of the bilinear patch at fy = 0.75
  EXPECT_FLOAT_EQ(g[1], -2 + 0.25f);
}

TEST(Map, SampleNormal) {
  RecordingGrid flat{[](int, int) { return 5.0f; }, {}};
  EXPECT_EQ(SampleNormal(3, 4, flat.Function()), (std::array<float, 3>{0, 1, 0}));
  // Only the four neighbours one step away are read, first along x and then along y; the point
  // itself is not.
  EXPECT_EQ(flat.calls, (Calls{{2, 4}, {4, 4}, {3, 3}, {3, 5}}));

  // Height rising by 1 per step along x: v = (-2, 2, 0).
  RecordingGrid ramp{[](int x, int) { return static_cast<float>(x); }, {}};
  std::array<float, 3> n = SampleNormal(0, 0, ramp.Function());
  // The length of (-2, 2, 0) is the root of 8, and 2 divided by that is the root of 0.5, about
  // 0.707.
  EXPECT_FLOAT_EQ(n[0], -std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(n[1], std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(n[2], 0);

  RecordingGrid infinite{[](int x, int) { return x < 0 ? std::numeric_limits<float>::infinity() : 0.0f; }, {}};
  // One infinite neighbour makes all three components NaN; there is no fallback to a normal that
  // points straight up.
  for (float c : SampleNormal(0, 0, infinite.Function())) EXPECT_TRUE(std::isnan(c));
}

}  // namespace
