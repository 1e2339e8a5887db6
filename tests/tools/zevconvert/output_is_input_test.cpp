// zevconvert refuses an output that is its input, or whose MTL library would
// replace the library the input reads, however the path is spelled or
// linked, before anything is read or written: exit 1, one line with the
// reason, and the folder byte for byte as it was.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"

namespace {

using program_test::ProgramRun;
using program_test::Quoted;

const std::filesystem::path kObjModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models/obj";

class ZevconvertOutputIsInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch.Path().empty());
    // The box reads cornell_box.mtl beside it.
    std::filesystem::copy_file(kObjModels / "cornell_box.obj", scratch / "cb.obj");
    std::filesystem::copy_file(kObjModels / "cornell_box.mtl", scratch / "cornell_box.mtl");
    std::filesystem::create_directory(scratch / "sub");
    std::filesystem::create_symlink("cb.obj", scratch / "link.obj");
    std::filesystem::create_hard_link(scratch / "cb.obj", scratch / "hard.obj");
    std::filesystem::create_symlink(scratch.Path(), scratch / "here");
  }

  test_support::ScratchFolder scratch;
};

TEST_F(ZevconvertOutputIsInput, EveryNameOfTheInputOrItsLibraryIsRefusedAndNothingChanges) {
  const std::string absolute = (scratch / "cb.obj").string();
  const struct {
    std::string input;
    std::string output;
    std::string why;  // what the line says after "cannot write <output>: "
  } cases[] = {
      {"cb.obj", "cb.obj", "it is the input cb.obj; the output must be another file\n"},
      {"cb.obj", "./cb.obj", "it is the input cb.obj (the same file by another name); "},
      {"cb.obj", Quoted(absolute), "it is the input cb.obj (the same file by another name); "},
      {"cb.obj", "sub/../cb.obj", "it is the input cb.obj (the same file by another name); "},
      {"cb.obj", "here/cb.obj", "it is the input cb.obj (the same file by another name); "},
      {"cb.obj", "link.obj", "it is the input cb.obj (the same file by another name); "},
      {"link.obj", "cb.obj", "it is the input link.obj (the same file by another name); "},
      {"cb.obj", "hard.obj", "it is the input cb.obj (the same file by another name); "},
      {"cb.obj", "HARD.obj", ""},  // another file where names keep their case: converted
      // The library written beside the output is the one the input reads.
      {"cb.obj", "cornell_box.obj",
       "the material library written beside it (cornell_box.mtl) would replace cornell_box.mtl, the material "
       "library cb.obj reads; the output must be another file\n"},
      {"cb.obj", "sub/../cornell_box.obj",
       "the material library written beside it (cornell_box.mtl) would replace cornell_box.mtl, the material "
       "library cb.obj reads; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " " + c.output);
    const auto before = program_test::FolderContents(scratch.Path());
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, c.input + " " + c.output);
    if (c.why.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(std::filesystem::remove(scratch / "HARD.obj"));
      std::filesystem::remove(scratch / "HARD.mtl");
      EXPECT_EQ(program_test::FolderContents(scratch.Path()), before);
      continue;
    }
    const std::string shown = c.output[0] == '\'' ? absolute : c.output;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("zevconvert: cannot write " + shown + ": " + c.why, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(program_test::FolderContents(scratch.Path()), before);
  }
}

TEST_F(ZevconvertOutputIsInput, AnAmcWhoseSkeletonWouldReplaceTheInputIsRefused) {
  const std::filesystem::path bvh = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models/bvh/walk1.bvh";
  std::filesystem::copy_file(bvh, scratch / "walk.bvh");
  ASSERT_EQ(program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "walk.bvh walk.asf").exitCode, 0);
  const auto before = program_test::FolderContents(scratch.Path());
  // An AMC file is written with the ASF file of its name beside it.
  const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "walk.asf walk.amc");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "zevconvert: cannot write walk.amc: the skeleton written beside it (walk.asf) would replace the input "
            "walk.asf; the output must be another file\n");
  EXPECT_EQ(program_test::FolderContents(scratch.Path()), before);
  // Written elsewhere, the pair is made and reads back with its skeleton.
  const ProgramRun elsewhere = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "walk.bvh sub/w.amc");
  EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err;
  EXPECT_TRUE(std::filesystem::exists(scratch / "sub" / "w.asf"));
  const ProgramRun back = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "sub/w.amc w.zev");
  EXPECT_EQ(back.exitCode, 0) << back.err;
}

TEST_F(ZevconvertOutputIsInput, AnotherFolderOrAnotherLibraryNameIsWritten) {
  // The same name in another folder, and an output whose library is its own.
  for (const std::string output : {"sub/cb.obj", "box.obj", "cb.zev"}) {
    SCOPED_TRACE(output);
    const std::string input = test_support::ReadFileBytes(scratch / "cb.obj");
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "cb.obj " + output);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The box's front wall, an object without faces, is no mesh.
    const bool objectFile = output.ends_with(".obj");
    EXPECT_EQ(run.err,
              objectFile ? "zevconvert: " + output + ": not written: 1 node without a mesh (.obj holds meshes only)\n"
                         : "");
    EXPECT_TRUE(std::filesystem::exists(scratch / output));
    EXPECT_EQ(test_support::ReadFileBytes(scratch / "cb.obj"), input);
  }
}

}  // namespace
