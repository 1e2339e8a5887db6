// AOA and MCD files whose header counts disagree with their position lines,
// imported as a user imports them: where the marker count fits the lines
// the file reads as a whole one does and the frame count is said; where
// only the frame count fits the marker count is named; where neither
// does (a line lost mid-file among them) the file is refused naming both.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_folder.h"
#include "tests/tools/program_run.h"

namespace {

using program_test::ProgramRun;

// 5 frames of 3 markers: the header on line 1, 15 position lines behind it.
const std::filesystem::path kExample =
    std::filesystem::path(TEST_SOURCE_DIR) / "../../scene/formats/motion/data/exampleFormat.aoa";
constexpr char kHeader[] = "frames = 5 markers = 3";

struct Dump {
  int exitCode = -1;
  std::string status;
  std::string scene;
};

// The text imported under the name; the status line and the scene after it.
Dump DumpOf(const std::filesystem::path& folder, const std::string& name, const std::string& text) {
  std::ofstream(folder / name, std::ios::binary) << text;
  const ProgramRun run = program_test::RunProgram(folder, ZEVIMPORT_BINARY, "--dump " + name);
  std::filesystem::remove(folder / name);
  Dump dump;
  dump.exitCode = run.exitCode;
  const size_t end = run.out.find('\n');
  dump.status = run.out.substr(0, end);
  dump.scene = end == std::string::npos ? std::string() : run.out.substr(end + 1);
  return dump;
}

// The example without its content line `line` (from 1, the header line 1).
std::string WithoutLine(const std::string& text, int line) {
  size_t start = 0;
  for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
  return text.substr(0, start) + text.substr(text.find('\n', start) + 1);
}

TEST(ZevimportMarkerHeaderCounts, TheCountThatFitsTheLinesIsReadAndTheOtherSaidOrTheFileRefused) {
  const test_support::ScratchFolder scratch;
  const std::string example = test_support::ReadFileBytes(kExample);
  ASSERT_EQ(example.rfind(kHeader, 0), 0u);
  auto withHeader = [&](const std::string& header) { return header + example.substr(sizeof(kHeader) - 1); };
  const std::string refused = "status 1 File is corrupted (or invalid): line 1: ";
  const std::string imported = "status 0 imported; ";
  auto either = [](int frames, const std::string& markers, const std::string& other) {
    return "the 15 position lines fit either count, not both: read as " + std::to_string(frames) + " frames of the " +
           markers + " announced, not " + other + "; ";
  };

  struct Case {
    std::string text;
    int exitCode;
    std::string status;
    // Whether the scene is the whole file's: every value with its marker.
    bool whole;
  };
  const Case cases[] = {
      // The marker count fits: the frames are the lines', the frame count
      // said, and where the frame count fits too, the other reading.
      {withHeader("frames = 4 markers = 3"), 0, "status 0 imported; 4 frames announced, 5 read", true},
      {withHeader("frames = 3 markers = 3"), 0,
       imported + either(5, "3 markers", "3 frames of 5") + "3 frames announced, 5 read", true},
      {withHeader("frames = 1 markers = 3"), 0,
       imported + either(5, "3 markers", "1 frame of 15") + "1 frame announced, 5 read", true},
      {withHeader("frames = 15 markers = 3"), 0,
       imported + either(5, "3 markers", "15 frames of 1") + "15 frames announced, 5 read", true},
      {withHeader("frames = 5 markers = 5"), 0,
       imported + either(3, "5 markers", "5 frames of 3") + "5 frames announced, 3 read", false},
      // Only the frame count fits: the marker count is named.
      {withHeader("frames = 5 markers = 4"), 0,
       "status 0 imported; \"markers = 4\" does not fit the 15 position lines; read as 3, the 5 frames announced fit",
       true},
      // Neither fits.
      {withHeader("frames = 6 markers = 4"), 1,
       refused + "\"frames = 6\" and \"markers = 4\" do not fit the 15 position lines: 6 frames of 4 markers take 24, "
                 "and neither count divides 15",
       false},
      // A line lost in the second frame: each later value would be read as
      // another marker's.
      {WithoutLine(example, 6), 1,
       refused + "\"frames = 5\" and \"markers = 3\" do not fit the 14 position lines: 5 frames of 3 markers take 15, "
                 "and neither count divides 14",
       false},
      // The file cut inside the second line of its last frame, which ends
      // without a line feed: the whole frames before the cut stand.
      {example.substr(0, example.size() - 16 - 6), 0, "status 0 imported; 5 frames announced, 4 read", false},
  };
  for (const char* name : {"motion.aoa", "motion.mcd"}) {
    const Dump whole = DumpOf(scratch.Path(), name, example);
    ASSERT_EQ(whole.exitCode, 0);
    ASSERT_EQ(whole.status, "status 0 imported");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.text.substr(0, c.text.find('\n')) + " (" +
                   std::to_string(c.text.size()) + " bytes)");
      const Dump read = DumpOf(scratch.Path(), name, c.text);
      EXPECT_EQ(read.exitCode, c.exitCode);
      EXPECT_EQ(read.status, c.status);
      EXPECT_EQ(read.scene == whole.scene, c.whole);
      if (c.exitCode != 0) {
        EXPECT_EQ(read.scene, "");
      }
    }
  }
}

}  // namespace
