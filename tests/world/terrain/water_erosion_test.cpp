/*
 * Checks the water and erosion simulations on small maps whose results can be worked out by hand.
 * Each test builds a height map, runs one step or a whole simulation on it, and compares depths,
 * heights or reported progress. Several tests rely on conservation: height or water may move
 * between samples, but the sum must stay the same. Droplet positions come from the platform's
 * random generator, so the tests that create or respawn droplets seed it first.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "platform/random.h"
#include "tests/support/output_capture.h"
#include "tests/support/scratch_folder.h"
#include "world/terrain/erosion.h"
#include "world/terrain/water.h"

namespace {

using Vertices = Map<world::TerrainVertex>;

// A map of n cells has n + 1 samples a side, and all of them get the height, border included.
Vertices Flat(int cells, float height) {
  Vertices map(cells, cells);
  for (auto& row : map.samples) {
    for (auto& v : row) v.height = height;
  }
  return map;
}

// The sum over all samples, compared before and after a step to show that material was moved and
// not created or lost.
float TotalHeight(const Vertices& map) {
  float sum = 0;
  for (const auto& row : map.samples) {
    for (const auto& v : row) sum += v.height;
  }
  return sum;
}

TEST(WaterSimulation, OceanOnlyEvaporatesAndHugeDepthsAreReset) {
  const Vertices sea = Flat(4, -5);
  Map<world::WaterCell> water(4, 4);
  for (auto& row : water.samples) {
    for (auto& cell : row) cell.water = 5;
  }
  // One cell far deeper than the rest must be emptied, not spread over its neighbours.
  water.samples[2][2].water = 1500;
  std::vector<float> reported;
  world::SimulateWater(sea, water, [&reported](float t) { reported.push_back(t); });
  // 300 iterations each report their progress as a fraction, so iteration 150 reports 150 / 300 =
  // 0.5.
  EXPECT_EQ(reported.size(), 300u);
  EXPECT_FLOAT_EQ(reported[150], 0.5f);
  // A cell over the sea loses 50 evaporation steps of 0.0001 and nothing else, going from 5 to
  // 4.995.
  EXPECT_NEAR(water.samples[0][0].water, 5 - 50 * 0.0001f, 1e-5f);
  EXPECT_EQ(water.samples[2][2].water, 0.0f);
}

TEST(WaterSimulation, RainFallsOnLevelLandWhileItLasts) {
  const Vertices land = Flat(2, 3);
  Map<world::WaterCell> water(2, 2);
  world::SimulateWater(land, water, nullptr);
  // Odd iterations with t <= 0.3: i = 1, 3 ... 89, 45 showers, each followed
  // by evaporation; level land sends nothing anywhere.
  const float expected = std::max(45 * 0.001f - 150 * 0.0001f, 0.0f) - 50 * 0.0001f;
  // With numbers: 0.045 of rain less 0.015 leaves 0.03, and the last 50 steps bring it to 0.025.
  // The centre and a corner must agree, because no water flows on level land.
  EXPECT_NEAR(water.samples[1][1].water, expected, 1e-4f);
  EXPECT_NEAR(water.samples[0][2].water, expected, 1e-4f);
}

TEST(WaterSimulation, WaterRunsDownhillAndNotOffTheMap) {
  // 2 by 0 cells make a single row of 3 samples along x, so the first one has just one neighbour,
  // at [1][0], and outflow[0] is the flow towards it.
  Vertices slope(2, 0);
  slope.samples[0][0].height = 3;
  slope.samples[1][0].height = 2;
  slope.samples[2][0].height = 1;
  Map<world::WaterCell> water(2, 0);
  water.samples[0][0].water = 1;
  water.samples[0][0].ComputeOutflow(slope, water, 0, 0);
  EXPECT_GT(water.samples[0][0].outflow[0], 0.0f);
  EXPECT_EQ(water.samples[0][0].outflow[2], 0.0f) << "no neighbour outside the map";
  // The outflow has to be computed before the exchange that moves water by it. Both ends of the
  // flow are exchanged before the sum is checked: what [0][0] loses must be in [1][0].
  water.samples[0][0].Exchange(water, 0, 0);
  water.samples[1][0].Exchange(water, 1, 0);
  EXPECT_LT(water.samples[0][0].water, 1.0f);
  EXPECT_NEAR(water.samples[0][0].water + water.samples[1][0].water, 1.0f, 1e-6f);
}

TEST(Erosion, DropletCountFollowsTheWorldArea) {
  platform::Srand(3);
  const auto droplets = world::MakeDroplets(256);
  // The count grows with the area: 256 * 256 = 65536 cells give 4653 droplets, about one for every
  // 14 cells.
  ASSERT_EQ(droplets->size(), 4653u);
  for (const world::Droplet& d : *droplets) {
    // Droplets start on whole sample positions, and x stays off the border samples 0 and 256. The
    // ASSERT forms end the test at the first bad droplet instead of reporting thousands.
    ASSERT_GE(d.position.x, 1);
    ASSERT_LE(d.position.x, 255);
    ASSERT_EQ(d.position.y, std::floor(d.position.y));
    ASSERT_FLOAT_EQ(d.water, 31.415928f);
  }
}

TEST(Erosion, ThermalSlumpingMovesHeightWithoutLosingIt) {
  Vertices map = Flat(8, 0);
  // A single spike of 20 on flat ground is steep enough to slump, and both a direct and a diagonal
  // neighbour must receive some of it.
  map.samples[4][4].height = 20;
  Map<world::ThermalCell> thermal(8, 8);
  const float before = TotalHeight(map);
  world::ThermalPass(map, thermal);
  EXPECT_LT(map.samples[4][4].height, 20.0f);
  EXPECT_GT(map.samples[5][4].height, 0.0f);
  EXPECT_GT(map.samples[5][5].height, 0.0f);
  EXPECT_NEAR(TotalHeight(map), before, 1e-3f);
}

TEST(Erosion, ADepositOnFlatGroundKeepsTheDistanceWeights) {
  Vertices map = Flat(10, 0);
  world::Droplet droplet;
  droplet.sediment = 1;
  // Puts down an amount of 1 at sample (5, 5), taking it from the sediment the droplet carries.
  droplet.Deposit(map, {5, 5}, 0, 0, 1);
  EXPECT_NEAR(droplet.sediment, 0.0f, 1e-6f);
  EXPECT_NEAR(TotalHeight(map), 1.0f, 1e-5f);
  // Closer points get more; the disc has radius 2.
  EXPECT_GT(map.samples[5][5].layers[world::kDirt].amount, map.samples[6][5].layers[world::kDirt].amount);
  // Sample (8, 5) is 3 away from the centre, outside the disc.
  EXPECT_EQ(map.samples[8][5].height, 0.0f);
  // Near the edge only the points inside count, normalised over them.
  Vertices edge = Flat(10, 0);
  // At the corner most of the disc is off the map, so without the normalisation part of the
  // deposit would be lost. The droplet's sediment is already about 0 here; the amount put down is
  // the one passed in.
  droplet.Deposit(edge, {0, 0}, 0, 0, 1);
  EXPECT_NEAR(TotalHeight(edge), 1.0f, 1e-5f);
}

TEST(Erosion, ADropletInTheDeepRespawnsAndLeavesItsSediment) {
  Vertices map = Flat(16, -20);
  world::Droplet droplet;
  droplet.position = {8, 8};
  droplet.sediment = 0.5f;
  droplet.water = 10;
  // The respawn picks a random position, so the seed makes the step repeatable.
  platform::Srand(9);
  droplet.Step(map);
  EXPECT_EQ(droplet.sediment, 0.0f);
  EXPECT_EQ(droplet.speed, 0.0f);
  // 16 cells give 17 * 17 samples at -20, or -5780, plus the 0.5 of sediment left behind. The
  // tolerance is wide because floats of that size are about 0.0005 apart and 289 of them are added
  // up.
  EXPECT_NEAR(TotalHeight(map), -20.0f * 17 * 17 + 0.5f, 1e-2f);
  EXPECT_EQ(droplet.position.x, std::floor(droplet.position.x));
}

TEST(Erosion, ErodingAWorldReportsEveryIterationAndKeepsItFinite) {
  Vertices map(32, 32);
  for (int i = 0; i <= 32; ++i) {
    for (int k = 0; k <= 32; ++k) {
      // Rolling hills between 2 and 18, so that droplets have slopes to follow.
      map.samples[i][k].height = 10 + 8 * std::sin(i * 0.3f) * std::cos(k * 0.2f);
      map.samples[i][k].layers[world::kDirt].amount = 1;
    }
  }
  platform::Srand(11);
  auto droplets = world::MakeDroplets(32);
  Map<world::ThermalCell> thermal(32, 32);
  std::vector<float> reported;
  world::Erode(map, *droplets, thermal, [&reported](float p) { reported.push_back(p); });
  ASSERT_EQ(reported.size(), 700u);
  // 700 iterations report i / 700, so report 100 is about 0.142857.
  EXPECT_FLOAT_EQ(reported[100], 100 * 0.0014285714f);
  for (const auto& row : map.samples) {
    // A NaN or infinity from a single step would spread to neighbouring samples, so checking the
    // final map is enough to notice it.
    for (const auto& v : row) ASSERT_TRUE(std::isfinite(v.height));
  }
}

// Progress is routine: said on the standard output, one line a step, and
// never on standard error, which holds what went wrong.
TEST(TerrainProgress, IsSaidOnTheOutputNotOnStandardError) {
  const struct {
    const char* what;
    const char* line;
    std::function<void()> run;
  } runs[] = {
      {"water", "\nWater Sim @ 0.000000%\n",
       [] {
         Map<world::WaterCell> water(4, 4);
         world::SimulateWater(Flat(4, -5), water, nullptr);
       }},
      {"erosion", "\nErosion Sim @ 0.000000%\n",
       [] {
         Vertices map = Flat(4, 1);
         platform::Srand(11);
         auto droplets = world::MakeDroplets(4);
         Map<world::ThermalCell> thermal(4, 4);
         world::Erode(map, *droplets, thermal, nullptr);
       }},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    test_support::ScratchFolder scratch;
    test_support::OutputCapture output(STDOUT_FILENO, scratch.path / "stdout.txt");
    test_support::OutputCapture errors(STDERR_FILENO, scratch.path / "stderr.txt");
    run.run();
    // Both captures end before the first expectation, because gtest prints its failures on
    // standard output too.
    errors.Stop();
    output.Stop();
    EXPECT_EQ(errors.Text(), "");
    // rfind with position 0 can only match at the start, so this tests that the output begins with
    // the line.
    EXPECT_EQ(output.Text().rfind(run.line, 0), 0u) << output.Text().substr(0, 200);
  }
}

}  // namespace
