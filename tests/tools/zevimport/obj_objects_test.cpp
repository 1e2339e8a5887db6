// zevimport on an OBJ file that names its objects with "o" and no groups,
// as modelling programs write them: one node per object, under the file's
// node, with nothing said.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tools/program_run.h"

namespace {

TEST(ZevimportObjObjects, TheCornellBoxListsItsNineObjects) {
  test_support::ScratchFolder scratch;
  const std::filesystem::path box = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models/obj/cornell_box.obj";
  const program_test::ProgramRun run =
      program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, program_test::Quoted(box));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("status 0 imported\n", 0), 0u) << run.out;
  // The front wall's one face is a comment in the file: its node holds no mesh.
  const std::string nodes =
      "ZevNode cornell_box_root\n"
      "ZevNode back_wall\nZevMesh \nZevNode ceiling\nZevMesh \nZevNode floor\nZevMesh \nZevNode front_wall\n"
      "ZevNode green_wall\nZevMesh \nZevNode light\nZevMesh \nZevNode red_wall\nZevMesh \n"
      "ZevNode short_block\nZevMesh \nZevNode tall_block\nZevMesh \n";
  const size_t at = run.out.find("ZevNode cornell_box_root\n");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(at), nodes);
}

}  // namespace
