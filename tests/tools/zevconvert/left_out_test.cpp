// What a conversion leaves out is said on standard error, one line each,
// and the conversion still exits 0: a texture file that is not on disk (one
// on disk under its name in another letter case is taken, and that is
// said), and the scene files of a .zip that were not read.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/scene/formats/zip/zip_test_archive.h"
#include "tests/tools/program_run.h"
#include "tests/support/written_collada_check.h"

namespace {

using program_test::Lines;
using program_test::ProgramRun;
using program_test::Quoted;
using program_test::WriteBytes;

const std::filesystem::path kLeftOutModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models";

// One textured triangle whose library names a texture that is not there.
constexpr char kOakScene[] =
    "mtllib oak.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 0 1\n"
    "usemtl oak\n"
    "f 1/1 2/2 3/3\n";
constexpr char kOakLibrary[] = "newmtl oak\nKd 1 1 1\nmap_Kd oak_missing.jpg\n";

ProgramRun ConvertIn(const test_support::ScratchFolder& scratch, const std::string& arguments) {
  return program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, arguments);
}

TEST(ZevconvertLeftOut, AMissingTextureIsSaidOnceWhateverTheOutput) {
  test_support::ScratchFolder scratch;
  WriteBytes(scratch / "oak.obj", kOakScene);
  WriteBytes(scratch / "oak.mtl", kOakLibrary);
  for (const std::string output : {"out.obj", "out.zev", "out.dae"}) {
    SCOPED_TRACE(output);
    const ProgramRun run = ConvertIn(scratch, "oak.obj " + output);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "zevconvert: oak.obj: texture file not found: oak_missing.jpg\n");
    EXPECT_TRUE(std::filesystem::exists(scratch / output));
    if (output == "out.dae") {
      EXPECT_EQ(test_support::WrittenColladaProblems(scratch / output), "");
    }
  }
}

TEST(ZevconvertLeftOut, ThreeDsMapsNotOnDiskAreNamedAndOneInAnotherCaseIsCopied) {
  // test1.3ds names IMAGE1.JPG, CWALL02.JPG and IMAGE2.JPG; only IMAGE1.jpg
  // lies beside it.
  test_support::ScratchFolder scratch;
  std::filesystem::copy_file(kLeftOutModels / "3ds/test1.3ds", scratch / "test1.3ds");
  std::filesystem::copy_file(kLeftOutModels / "3ds/IMAGE1.jpg", scratch / "IMAGE1.jpg");
  std::filesystem::create_directory(scratch / "out");
  const ProgramRun run = ConvertIn(scratch, "test1.3ds out/t.obj");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> said = Lines(run.err);
  for (const std::string& line : {
           std::string("zevconvert: test1.3ds: texture file not found: IMAGE1.JPG; using IMAGE1.jpg, the same name "
                       "in another letter case"),
           std::string("zevconvert: test1.3ds: texture file not found: CWALL02.JPG"),
           std::string("zevconvert: test1.3ds: texture file not found: IMAGE2.JPG"),
           // MTL names hold no blanks: the materials come back under the names written.
           std::string("zevconvert: out/t.obj: renamed 3 materials: \"2 - Default\" as \"2___Default\", \"1 - "
                       "Default\" as \"1___Default\", \"3 - Default\" as \"3___Default\""),
       }) {
    EXPECT_EQ(std::count(said.begin(), said.end(), line), 1) << line << "\n" << run.err;
  }
  EXPECT_EQ(said.size(), 4u) << run.err;
  // The copy is made under the name found, and the library names it.
  EXPECT_EQ(test_support::ReadFileBytes(scratch / "out/IMAGE1.jpg"),
            test_support::ReadFileBytes(kLeftOutModels / "3ds/IMAGE1.jpg"));
  const std::string library = test_support::ReadFileBytes(scratch / "out/t.mtl");
  EXPECT_NE(library.find("map_Kd IMAGE1.jpg\n"), std::string::npos) << library;
  EXPECT_EQ(library.find("map_Kd IMAGE1.JPG\n"), std::string::npos) << library;
}

TEST(ZevconvertLeftOut, AMissingMaterialLibraryIsNamed) {
  test_support::ScratchFolder scratch;
  WriteBytes(scratch / "nolib.obj", "mtllib gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  const ProgramRun run = ConvertIn(scratch, "nolib.obj out.zev");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "zevconvert: nolib.obj: Unable to load material library gone.mtl\n");
}

TEST(ZevconvertLeftOut, TwoLettersCasesOfOneNameAreNotGuessedBetween) {
  test_support::ScratchFolder scratch;
  WriteBytes(scratch / "oak.obj", kOakScene);
  WriteBytes(scratch / "oak.mtl", kOakLibrary);
  WriteBytes(scratch / "OAK_MISSING.jpg", "one");
  WriteBytes(scratch / "Oak_Missing.jpg", "other");
  const ProgramRun run = ConvertIn(scratch, "oak.obj out.zev");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "zevconvert: oak.obj: texture file not found: oak_missing.jpg\n");
}

TEST(ZevconvertLeftOut, TheSceneReadFromAnArchiveOfTwoIsNamedWithTheOneLeftOut) {
  test_support::ScratchFolder scratch;
  const std::string walk = test_support::ReadFileBytes(kLeftOutModels / "bvh/walk1.bvh");
  ASSERT_FALSE(walk.empty());
  ASSERT_TRUE(WriteZipTestArchive((scratch / "two.zip").string(),
                                  {{"a.obj", kOakScene}, {"oak.mtl", kOakLibrary}, {"oak_missing.jpg", "image"},
                                   {"b.bvh", walk}}));
  const ProgramRun run = ConvertIn(scratch, "two.zip out.zev");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "zevconvert: two.zip: read a.obj; left out b.bvh (an archive gives one scene: the first file a reader "
            "opens)\n");

  const ProgramRun imported = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "two.zip");
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.out.rfind("status 0 imported; read a.obj; left out b.bvh (", 0), 0u) << imported.out;

  // One scene and its side files: nothing to say.
  ASSERT_TRUE(WriteZipTestArchive((scratch / "one.zip").string(),
                                  {{"a.obj", kOakScene}, {"oak.mtl", kOakLibrary}, {"oak_missing.jpg", "image"}}));
  const ProgramRun single = ConvertIn(scratch, "one.zip one.zev");
  EXPECT_EQ(single.exitCode, 0) << single.err;
  EXPECT_EQ(single.err, "");
}

}  // namespace
