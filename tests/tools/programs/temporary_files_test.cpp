// The scene programs leave the temporary folder as they found it: what a
// read of a zip archive unpacks there stays while the program may still need
// it (a texture is copied from it on the way out) and goes when it ends.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/scene/formats/zip/zip_test_archive.h"
#include "tests/tools/program_run.h"

namespace {

constexpr char kTexturedTriangle[] =
    "mtllib oak.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 0 1\n"
    "usemtl oak\n"
    "f 1/1 2/2 3/3\n";
constexpr char kOakLibrary[] = "newmtl oak\nKd 1 1 1\nmap_Kd oak.png\n";
constexpr char kOakPicture[] = "stand-in picture";

// TMPDIR names the folder while this lives, for the programs the test runs;
// the value before comes back after.
class TemporaryFolderVariable {
 public:
  explicit TemporaryFolderVariable(const std::filesystem::path& folder) {
    if (const char* value = std::getenv("TMPDIR")) before_ = value;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolderVariable() {
    if (before_) {
      ::setenv("TMPDIR", before_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  TemporaryFolderVariable(const TemporaryFolderVariable&) = delete;
  TemporaryFolderVariable& operator=(const TemporaryFolderVariable&) = delete;

 private:
  std::optional<std::string> before_;
};

TEST(ProgramsTemporaryFolder, AZipArchiveReadLeavesNothingThere) {
  const test_support::ScratchFolder scratch;
  ASSERT_TRUE(WriteZipTestArchive((scratch / "oak.zip").string(), {{"oak.obj", kTexturedTriangle},
                                                                   {"oak.mtl", kOakLibrary},
                                                                   {"oak.png", kOakPicture}}));
  const std::filesystem::path temporary = scratch / "tmp";
  ASSERT_TRUE(std::filesystem::create_directory(temporary));
  const TemporaryFolderVariable variable(temporary);
  const struct {
    const char* program;
    std::string arguments;
    std::filesystem::path copiedTexture;  // none: the program copies nothing
  } runs[] = {
      {ZEVIMPORT_BINARY, "oak.zip", {}},
      {ZEVCONVERT_BINARY, "oak.zip out/oak.obj --mkdir", scratch / "out/oak.png"},
      {MODEL_CONVERTER_BINARY, "oak.zip assets", scratch / "assets/Textures/oak/oak.png"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string(run.program) + " " + run.arguments);
    const program_test::ProgramRun ran = program_test::RunProgram(scratch.Path(), run.program, run.arguments);
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    if (!run.copiedTexture.empty()) {
      EXPECT_EQ(test_support::ReadFileBytes(run.copiedTexture), kOakPicture);
    }
    EXPECT_EQ(program_test::FolderContents(temporary), (std::map<std::string, std::string>{}));
  }
}

}  // namespace
