// The four programs name a file they cannot read or write the way the user
// gave it, once, with the system's reason: no path of their own making (the
// current folder put in front) beside or in place of it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/program_run.h"

namespace file_names_test {
namespace {

using program_test::ProgramRun;

const std::filesystem::path kTests = std::filesystem::path(TEST_SOURCE_DIR) / "../..";

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Root writes into any folder: as root the program runs as nobody, so a
// folder without write permission stops it as it stops a user.
constexpr char kUnprivileged[] = "/usr/bin/setpriv";

ProgramRun RunUnprivileged(const test_support::ScratchFolder& scratch, const std::string& binary,
                           const std::string& arguments) {
  if (::geteuid() != 0) return program_test::RunProgram(scratch.Path(), binary, arguments);
  return program_test::RunProgram(scratch.Path(), kUnprivileged,
                                  "--reuid 65534 --regid 65534 --clear-groups " + program_test::Quoted(binary) +
                                      " " + arguments);
}

TEST(SceneProgramFileNames, ADamagedFileIsNamedAsGiven) {
  test_support::ScratchFolder scratch;
  // The project's rock through the converter as binary ZEV, cut in half.
  ASSERT_EQ(program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                     program_test::Quoted(kTests / "data/converter/rock.zev") + " whole.zev")
                .exitCode,
            0);
  const std::string whole = test_support::ReadFileBytes(scratch / "whole.zev");
  ASSERT_GT(whole.size(), 1000u);
  {
    std::ofstream cut(scratch / "cut.zev", std::ios::binary);
    cut << whole.substr(0, whole.size() / 2);
  }
  std::filesystem::create_directory(scratch / "sub");
  const std::string absolute = scratch.Path().string();
  for (const std::string given : {"cut.zev", "./sub/../cut.zev"}) {
    const struct {
      const char* name;
      std::string binary;
      std::string arguments;
    } programs[] = {
        {"zevdump", ZEVDUMP_BINARY, given},
        {"zevimport", ZEVIMPORT_BINARY, given},
        {"zevconvert", ZEVCONVERT_BINARY, given + " out.obj"},
        {"model_converter", MODEL_CONVERTER_BINARY, given + " Assets"},
    };
    for (const auto& program : programs) {
      SCOPED_TRACE(std::string(program.name) + " " + given);
      const ProgramRun run = program_test::RunProgram(scratch.Path(), program.binary, program.arguments);
      EXPECT_EQ(run.exitCode, 1);
      const std::string said = run.out + run.err;
      EXPECT_NE(said.find("File is corrupted"), std::string::npos) << said;
      EXPECT_EQ(said.find(absolute), std::string::npos) << said;
      if (std::string(program.name) == "zevdump") {
        // Then where the damage lies.
        EXPECT_EQ(run.err.rfind("zevdump: cannot read " + given + ": File is corrupted " + given + ": ", 0), 0u)
            << run.err;
      }
    }
  }
}

TEST(SceneProgramFileNames, AFolderWithoutWritePermissionIsNamedOnceAsGiven) {
  if (::geteuid() == 0 && !std::filesystem::exists(kUnprivileged))
    GTEST_SKIP() << "as root a folder's permission stops a write only under another user, and " << kUnprivileged
                 << " is missing";
  test_support::ScratchFolder scratch;
  std::filesystem::permissions(scratch.Path(), std::filesystem::perms(0755));
  for (const char* input : {"bvh/walk1.bvh", "obj/cornell_box.obj"}) {
    const std::filesystem::path copy = scratch / std::filesystem::path(input).filename();
    std::filesystem::copy_file(kTests / "data/models" / input, copy);
    std::filesystem::permissions(copy, std::filesystem::perms(0644));
  }
  std::filesystem::create_directory(scratch / "locked");
  std::filesystem::permissions(scratch / "locked", std::filesystem::perms(0555));
  const std::string absolute = scratch.Path().string();
  // One writer of each kind: the ZEV field file, the motion text files, the
  // skeleton beside a motion, COLLADA, OBJ; and the model converter's files.
  const struct {
    std::string binary;
    std::string arguments;
    std::string path;  // as given, said once
  } cases[] = {
      {ZEVCONVERT_BINARY, "walk1.bvh locked/walk.zev", "locked/walk.zev"},
      {ZEVCONVERT_BINARY, "walk1.bvh locked/walk.bvh", "locked/walk.bvh"},
      {ZEVCONVERT_BINARY, "walk1.bvh locked/walk.amc", "locked/walk.amc"},
      {ZEVCONVERT_BINARY, "walk1.bvh locked/walk.dae", "locked/walk.dae"},
      {ZEVCONVERT_BINARY, "cornell_box.obj locked/box.obj", "locked/box.obj"},
      {ZEVCONVERT_BINARY, "cornell_box.obj locked/box.zev --form ascii", "locked/box.zev"},
      {MODEL_CONVERTER_BINARY, "cornell_box.obj locked", "locked/cornell_box"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = RunUnprivileged(scratch, c.binary, c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Occurrences(run.err, c.path), 1u) << run.err;
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(absolute), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "locked"));
}

}  // namespace
}  // namespace file_names_test
