// zevconvert from 3DS to OBJ: each material of the written library names the
// texture map its 3DS material has, and a material without one names none.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/tools/program_run.h"

namespace {

using program_test::ProgramRun;
using program_test::Quoted;

const std::filesystem::path kThreeDsModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models/3ds";

// Each "newmtl" of an MTL text with the files of its "map_Kd" lines.
std::map<std::string, std::set<std::string>> DiffuseMaps(const std::string& mtl) {
  std::map<std::string, std::set<std::string>> maps;
  std::string current;
  for (const std::string& line : program_test::Lines(mtl)) {
    std::istringstream words(line);
    std::string keyword, value;
    words >> keyword >> value;
    if (keyword == "newmtl") {
      current = value;
      maps[current];
    } else if (keyword == "map_Kd") {
      maps[current].insert(value);
    }
  }
  return maps;
}

TEST(ZevconvertMaterialTextures, UntexturedThreeDsMaterialsNameNoTextureInTheLibrary) {
  struct Case {
    const char* file;
    std::map<std::string, std::set<std::string>> maps;  // the file's materials, as its manifest lists them
  };
  const Case cases[] = {
      {"cube_with_materials.3ds",
       {{"tex", {"texture.png"}}, {"red", {}}, {"green", {}}, {"blue", {}}, {"white", {}}}},
      {"cube_hierarchy.3ds", {{"c_tex", {"cube.png"}}, {"c_red", {}}, {"c_blue", {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test_support::ScratchFolder scratch;
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                                    Quoted(kThreeDsModels / c.file) + " out.obj");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(DiffuseMaps(test_support::ReadFileBytes(scratch / "out.mtl")), c.maps);
  }
}

}  // namespace
