#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/output_capture.h"
#include "tests/world/record_makers.h"
#include "world/component_view.h"
#include "world/region_manager.h"
#include "world_test_support.h"

// A region's store file cut short (a copy that stopped, a failing disk) is
// said once on the standard error, in words and with the file, however
// often the world asks for its records: not a read error for each record
// and each asking.
namespace {

using namespace world;

size_t TimesSaid(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class CutStoreFile : public world_test::WorldTest {};

TEST_F(CutStoreFile, IsSaidOnceInWordsHoweverOftenItIsRead) {
  {
    // Walkers and things standing, made in turn: the records of the two
    // masks lie in pieces, one after the other, through the data file.
    RegionManager manager(scratch.path, 128, 64, 10);
    for (int n = 1; n <= 5; ++n) {
      Position position = world_test::PositionOf(0, float(n));
      Movement movement = world_test::MovementOf(0, 1);
      ASSERT_NE(manager.CreateEntity(position, movement), 0u);
      Position standing = world_test::PositionOf(0, float(10 + n));
      ASSERT_NE(manager.CreateEntity(standing), 0u);
    }
  }
  // A copy that stopped early: the file ends inside its first record.
  const std::filesystem::path data = scratch.path / "0,0" / "1.dat";
  std::filesystem::resize_file(data, 10);

  test_support::OutputCapture err(STDERR_FILENO, scratch.path / "err");
  {
    RegionManager manager(scratch.path, 128, 64, 10);
    for (int asking = 0; asking < 3; ++asking) {
      ComponentView<Position> view(manager.typeTable.Bit<Position>(), manager.GetAllRegions());
      manager.CollectView(view, 0, false);
    }
    manager.Discard();
  }
  err.Stop();
  const std::string said = err.Text();
  EXPECT_EQ(TimesSaid(said, "\"" + data.string() + "\" is cut short"), 1u) << said;
  EXPECT_EQ(said.find("No data available"), std::string::npos) << said;
  EXPECT_EQ(said.find("bytes at offset"), std::string::npos) << said;
  EXPECT_EQ(said.find("needs"), std::string::npos) << said;
}

}  // namespace
