/*
 * Checks the atmosphere's voxel grid from three sides: its stored bytes, its generation and lookup
 * through the system, and the exchange of pressure between neighbouring voxels. The system works
 * on the atmosphere in the region manager's global store, which the fixture's tests read and
 * change directly between calls. The record and exchange tests need no world and build small grids
 * by hand.
 */
#include "world/environment/atmosphere_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/debug_output.h"
#include "tests/world/world_test_support.h"
#include "world/atmosphere.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace {

using namespace world;

std::string Bytes(const ISerialization& record) {
  std::ostringstream out;
  record.Write(out);
  return out.str();
}

// An atmosphere system over a 128-wide world of 64-wide regions, with the
// given configuration text.
class AtmosphereTest : public world_test::WorldTest {
 protected:
  // The temporary stream closes at the end of its statement, so the whole text is on disk before
  // the system is constructed.
  std::unique_ptr<AtmosphereSystem> MakeSystem(const std::string& json) {
    const auto config = scratch.path / "Test" / "Config" / "System";
    std::filesystem::create_directories(config);
    std::ofstream(config / "AtmosphereSystem.json") << json;
    auto system = std::make_unique<AtmosphereSystem>("AtmosphereSystem", &world);
    system->AttachRegionManager(&manager);
    return system;
  }
  Atmosphere& Air() { return manager.globalStore.atmosphere; }

  World world{scratch.path, "Test"};
  // Members are initialised in the order they are declared, so this one creates the folder before
  // the manager below opens it. Keep it above the manager.
  struct MakeFolder {
    explicit MakeFolder(const std::filesystem::path& p) { std::filesystem::create_directories(p); }
  } folder{scratch.path / "Regions"};
  RegionManager manager{scratch.path / "Regions", 128, 64, 10};
};

// 2 bytes of voxelWidth and three sizes of 4 bytes make 14; two voxels of 56 bytes add 112, which
// gives 126.
TEST(AtmosphereRecord, TwoVoxelGridIs126BytesAndReadsBackEqual) {
  Atmosphere air;
  air.voxelWidth = 16;
  air.grid.Resize(2, 1, 1);
  air.grid.At(1, 0, 0).faces = {1, 2, 3, 4, 5, 6};
  air.grid.At(1, 0, 0).wind = {0.5f, -1, 2};
  air.grid.At(1, 0, 0).temperature = 12.5f;
  air.grid.At(0, 0, 0).spare = 7;
  const std::string bytes = Bytes(air);
  ASSERT_EQ(bytes.size(), 126u);
  // voxelWidth, then the sizes, then the first voxel's pressure 1.0.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x10\x00", 2));
  EXPECT_EQ(bytes.substr(14, 4), std::string("\x00\x00\x80\x3f", 4));

  Atmosphere back;
  std::istringstream in(bytes);
  back.Read(in);
  ASSERT_FALSE(in.fail());
  EXPECT_EQ(Bytes(back), bytes);
  EXPECT_EQ(back.grid.At(1, 0, 0).GetX(), 1u);
  EXPECT_FLOAT_EQ(back.grid.At(1, 0, 0).faces[5], 6);
}

TEST(AtmosphereRecord, SizesBeyondTheBytesLeftAreRefusedBeforeAllocating) {
  Atmosphere air;
  air.grid.Resize(2, 1, 1);
  std::string bytes = Bytes(air);
  // Claim 1000 x 1000 x 1000 voxels with two voxels' bytes present.
  const std::string huge("\xe8\x03\x00\x00", 4);
  // Offset 2 skips voxelWidth, and the next 12 bytes are the three sizes, each replaced by 0x3e8 =
  // 1000 in little-endian order.
  bytes.replace(2, 12, huge + huge + huge);
  Atmosphere back;
  std::istringstream in(bytes);
  back.Read(in);
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(back.grid.Count(), 0u);

  // 100 bytes hold the 14 of the header, one whole voxel up to byte 70 and 30 bytes of the second.
  // The sizes are plausible here, yet the grid must still end up empty, not half filled.
  std::istringstream truncated(Bytes(air).substr(0, 100));
  back.Read(truncated);
  EXPECT_TRUE(truncated.fail());
  EXPECT_EQ(back.grid.Count(), 0u);
}

TEST_F(AtmosphereTest, GenerateSizesTheGridAndSetsTemperaturesByAltitude) {
  auto system = MakeSystem(R"({"enabled": false, "voxelWidth": 32, "atmosphereHeight": 96})");
  EXPECT_TRUE(system->IsEnabled());  // enables itself
  system->Generate([](float, std::string) {});
  EXPECT_EQ(Air().voxelWidth, 32);
  // 128 / 32 gives 4 voxels along x and z, and 96 / 32 gives 3 layers.
  EXPECT_EQ(Air().grid.sizeX, 4u);
  EXPECT_EQ(Air().grid.sizeY, 3u);
  EXPECT_EQ(Air().grid.sizeZ, 4u);
  // The three probes differ in x and z too, but the expected values follow the layer alone: 24.92,
  // 12.5 and 0.08 going up.
  EXPECT_NEAR(Air().grid.At(0, 0, 0).temperature, 24.92f, 0.005f);
  EXPECT_NEAR(Air().grid.At(3, 1, 2).temperature, 12.5f, 1e-5f);
  EXPECT_NEAR(Air().grid.At(1, 2, 1).temperature, 0.08f, 0.005f);
  // Exact at grid points, between the neighbours elsewhere.
  EXPECT_EQ(system->GetTemperature({32, 32, 64}), Air().grid.At(1, 1, 2).temperature);
  // y = 10 lies between layer 0 and layer 1. Temperatures are equal within a layer, so whatever x
  // and z contribute, the result must fall between those two layers.
  const float between = system->GetTemperature({40, 10, 40});
  EXPECT_LT(between, Air().grid.At(1, 0, 1).temperature);
  EXPECT_GT(between, Air().grid.At(1, 1, 1).temperature);
  // Outside the grid.
  EXPECT_EQ(system->GetTemperature({-100, 0, 0}), 0.0f);
  // 1e30 / 32 fits no integer type, and converting such a float to an integer is undefined, so the
  // range has to be checked before a voxel index is made.
  EXPECT_EQ(system->GetTemperature({0, 1e30f, 0}), 0.0f);
}

TEST_F(AtmosphereTest, RegenerationKeepsTheGridAndSetsTemperaturesAgain) {
  auto system = MakeSystem(R"({"voxelWidth": 32, "atmosphereHeight": 64})");
  system->Generate([](float, std::string) {});
  // Two marks tell the cases apart: the pressure must survive the second generation, which shows
  // the voxels were not made anew, while the temperature must be overwritten.
  Air().grid.At(2, 1, 3).pressure = 9;
  Air().grid.At(2, 1, 3).temperature = -40;
  system->Generate([](float, std::string) {});
  EXPECT_EQ(Air().grid.Count(), 4u * 2u * 4u);
  EXPECT_EQ(Air().grid.At(2, 1, 3).pressure, 9);
  EXPECT_NEAR(Air().grid.At(2, 1, 3).temperature, 12.5f, 1e-5f);
}

// 31 / 32 rounds down to 0 layers, so the grid is 4 x 0 x 4 and the lookup has to cope with having
// no voxel to read.
TEST_F(AtmosphereTest, HeightBelowOneVoxelGivesNoVoxelsAndTemperatureZero) {
  auto system = MakeSystem(R"({"voxelWidth": 32, "atmosphereHeight": 31})");
  system->Generate([](float, std::string) {});
  EXPECT_EQ(Air().grid.Count(), 0u);
  EXPECT_EQ(system->GetTemperature({0, 0, 0}), 0.0f);
}

TEST_F(AtmosphereTest, VoxelWidthZeroIsRefusedWithAClearError) {
  const auto log = scratch.path / "log.txt";
  ASSERT_TRUE(platform::SetDebugLogFile(log));
  auto system = MakeSystem(R"({"voxelWidth": 0, "atmosphereHeight": 64})");
  system->Generate([](float, std::string) {});
  // Closing the log first makes sure its text is complete in the file before it is read below.
  platform::CloseDebugLogFile();
  EXPECT_EQ(Air().grid.Count(), 0u);
  EXPECT_EQ(Air().voxelWidth, 0);
  EXPECT_NE(world_test::ReadBytes(log).find("\"voxelWidth\" is 0"), std::string::npos);
}

// Two seconds of a grid whose faces (from a stored record) move pressure
// from one voxel to the other leave the same pressures and wind whatever
// the length of the updates.
TEST_F(AtmosphereTest, PressureMovesAlikeAtAnyFrameRate) {
  auto system = MakeSystem(R"({"pressureDampening": 0.1})");
  struct Pressures {
    float low = 0, high = 0, wind = 0;
  };
  // Each run starts from a fresh grid with pressure 1 in both voxels, so the results of different
  // frame lengths can be compared.
  const auto run = [&](double frame) {
    Air().grid = AtmosphereGrid();
    Air().grid.Resize(2, 1, 1);
    Air().grid.At(0, 0, 0).faces = {0, 3, 0, 0, 0, 0};
    Air().grid.At(1, 0, 0).faces = {1, 0, 0, 0, 0, 0};
    // Multiplying avoids the error a running sum would build up, and the 1e-9 keeps the last
    // update when the product lands just above 2.0. A frame of 0.1 gives 20 updates.
    for (int update = 1; update * frame <= 2.0 + 1e-9; ++update) system->UpdateRegions(frame, {});
    return Pressures{Air().grid.At(0, 0, 0).pressure, Air().grid.At(1, 0, 0).pressure, Air().grid.At(0, 0, 0).wind.x};
  };
  const Pressures nominal = run(1.0 / 60);
  // 1 + 2 s x 60 updates x (1 - 3) x 0.1, and the other way round.
  EXPECT_NEAR(nominal.low, -23.0f, 1e-3f);
  EXPECT_NEAR(nominal.high, 25.0f, 1e-3f);
  for (const double frame : {0.1, 0.25, 0.5, 2.0}) {
    SCOPED_TRACE(testing::Message() << "updates of " << frame << " s");
    // Longer frames must do the work of several nominal ones: 0.25 s stands for 15 updates of 1/60
    // s, and a single call of 2.0 s for all 120.
    const Pressures air = run(frame);
    EXPECT_NEAR(air.low, nominal.low, 1e-3f);
    EXPECT_NEAR(air.high, nominal.high, 1e-3f);
    EXPECT_EQ(air.wind, nominal.wind);
  }
}

// Voxels left unset have pressure 1, which supplies the ones in the sums below. Only neighbours
// inside the grid count, so the divisor changes with the voxel's place.
TEST(PressureExchange, ZeroFacesKeepPressureAndSetTheLocalMean) {
  AtmosphereGrid grid;
  grid.Resize(3, 2, 2);
  grid.At(0, 0, 0).pressure = 4;
  grid.At(1, 0, 0).pressure = 2;
  ExchangePressure(grid, 0.5f);
  // Corner (0, 0, 0): itself and three neighbours, (4 + 2 + 1 + 1) / 4.
  EXPECT_FLOAT_EQ(grid.At(0, 0, 0).meanPressure, 2.0f);
  EXPECT_FLOAT_EQ(grid.At(0, 0, 0).pressure, 4.0f);
  EXPECT_FLOAT_EQ(grid.At(0, 0, 0).pressureCopy, 4.0f);
  EXPECT_EQ(grid.At(0, 0, 0).wind.x, 0.0f);
  // (1, 0, 0) has four neighbours: (4 + 2 + 1 + 1 + 1) / 5.
  EXPECT_FLOAT_EQ(grid.At(1, 0, 0).meanPressure, 9.0f / 5.0f);
}

TEST(PressureExchange, FacesMovePressureAndWindAcrossTheLowFaces) {
  AtmosphereGrid grid;
  grid.Resize(2, 1, 1);
  AtmosphereVoxel& low = grid.At(0, 0, 0);
  AtmosphereVoxel& high = grid.At(1, 0, 0);
  // Faces are ordered with -x at 0 and +x at 1. The tens sit on faces at the grid's edge and would
  // upset the sums if those were counted.
  low.faces = {10, 3, 10, 10, 10, 10};  // only +x has a neighbour
  high.faces = {1, 10, 10, 10, 10, 10};  // only -x has a neighbour
  ExchangePressure(grid, 0.5f);
  // Low: inflow 1 (high's -x), outflow 3: 1 + (1 - 3) * 0.5.
  EXPECT_FLOAT_EQ(low.pressure, 0.0f);
  EXPECT_FLOAT_EQ(low.wind.x, -(3.0f - 1.0f));
  EXPECT_FLOAT_EQ(low.wind.y, 0.0f);
  // High at x = 1 counts its neighbour at x = 0: inflow 3, outflow 1.
  EXPECT_FLOAT_EQ(high.pressure, 2.0f);
  // Both voxels get -2: they see the same exchange from opposite sides, so the difference is taken
  // the other way round. The pressures 0 and 2 still add up to the 2 they began with.
  EXPECT_FLOAT_EQ(high.wind.x, 1.0f - 3.0f);
  // Both voxels began at 1, so the 2 shows that the copy holds the pressure after the exchange,
  // not before it.
  EXPECT_FLOAT_EQ(high.pressureCopy, 2.0f);
}

}  // namespace
