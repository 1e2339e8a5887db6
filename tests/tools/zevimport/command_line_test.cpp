// zevimport run as a user runs it: refused command lines exit 2 with one
// line naming the cause, a file it cannot read exits 1 with a status that
// says why, and --help, --version and --formats say what the plug-in
// registry has.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene/core/zev_manager.h"
#include "tests/tools/program_run.h"
#include "tests/tools/registry_listing.h"
#include "tests/scene/formats/zip/zip_test_archive.h"

namespace {

using program_test::ProgramRun;
using program_test::Quoted;

const std::filesystem::path kCube = std::filesystem::path(TEST_SOURCE_DIR) / "../zevconvert/cube.obj";

ProgramRun Import(const std::filesystem::path& folder, const std::string& arguments) {
  return program_test::RunProgram(folder, ZEVIMPORT_BINARY, arguments);
}

TEST(ZevimportCommandLine, BadArgumentsAndFilesGiveTheirCodeAndOneLine) {
  test_support::ScratchFolder scratch;
  const std::string missing = (scratch / "missing.obj").string();
  struct BadCase {
    std::string arguments;
    int exitCode;
    std::string said;
  };
  const std::vector<BadCase> cases{
      {"--help-me", 2, "zevimport: unknown option --help-me; usage: zevimport [options] <file>\n"},
      {"", 2, "zevimport: missing file; usage: zevimport [options] <file>\n"},
      {Quoted(kCube) + " other.obj", 2, "zevimport: unexpected argument other.obj; usage: zevimport [options] <file>\n"},
      {Quoted(kCube) + " --opt", 2, "zevimport: missing value after --opt; usage: zevimport [options] <file>\n"},
      {"scene.txt", 2, "zevimport: no reader takes the extension .txt (scene.txt); readable: .zev .dxf .obj .3ds"},
      {"README", 2, "zevimport: no reader takes a name without extension (README); readable: "},
      {Quoted(missing), 1, "zevimport: cannot read " + missing + ": No such file or directory\n"},
      {Quoted(kCube) + " --opt 'Import|Missing=1'", 2,
       "zevimport: cannot set option Import|Missing=1: no option Import|Missing; usage: zevimport [options] <file>\n"},
      {Quoted(kCube) + " --opt 'Import|AdvOptGrp|FileFormat|Zev|Animation=maybe'", 2,
       "zevimport: cannot set option Import|AdvOptGrp|FileFormat|Zev|Animation=maybe: maybe is not a bool (true, "
       "false, 1 or 0); usage: "},
      {Quoted(kCube) + " --opt Import", 2, "zevimport: cannot set option Import: not path=value; usage: "},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = Import(scratch.Path(), c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// An option given the value it already holds (a bool, a whole number and a
// number, each at its default) is taken like any other value.
TEST(ZevimportCommandLine, AnOptionSetToTheValueItHoldsIsTaken) {
  test_support::ScratchFolder scratch;
  for (const char* assignment : {"Import|AdvOptGrp|FileFormat|Zev|Animation=true",
                                 "Import|AdvOptGrp|FileFormat|Zev|Animation=1",
                                 "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount=0",
                                 "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate=0"}) {
    SCOPED_TRACE(assignment);
    const ProgramRun run = Import(scratch.Path(), "--opt '" + std::string(assignment) + "' " + Quoted(kCube));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("status 0 imported\n", 0), 0u) << run.out;
  }
}

TEST(ZevimportCommandLine, ADrawingCutShortFailsWithAStatusThatSaysWhy) {
  // The real drawing cut to its first 10 KB, in the middle of its tables.
  test_support::ScratchFolder scratch;
  const std::string drawing =
      test_support::ReadFileBytes(std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models/dxf/columns_R2007.dxf");
  ASSERT_GT(drawing.size(), 10240u);
  std::ofstream(scratch / "trunc.dxf", std::ios::binary) << drawing.substr(0, 10240);
  const ProgramRun run = Import(scratch.Path(), "trunc.dxf");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "status 1 Unexpected end of file: the drawing stops before its closing EOF\n");
  EXPECT_EQ(run.err, "");
}

TEST(ZevimportCommandLine, AReadableFileIsImportedWithoutProgressOffATerminal) {
  test_support::ScratchFolder scratch;
  const ProgramRun run = Import(scratch.Path(), Quoted(kCube));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("status 0 imported\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nZevMesh "), std::string::npos) << run.out;
}

// What any reader says of a file it reads (the notes of its file
// notification, as the OBJ and 3DS readers give them) follows "imported" on
// the status line, as a motion reader's report does; the exit stays 0.
TEST(ZevimportCommandLine, EveryReadersNotesFollowTheStatus) {
  test_support::ScratchFolder scratch;
  const std::filesystem::path models = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models";
  // Line, point and approximation statements the OBJ reader does not take,
  // each said with its lines.
  program_test::WriteBytes(scratch / "lines.obj",
                           test_support::ReadFileBytes(kCube) + "l 1 2\np 1\nctech cparm 1\nl 2 3\n");
  // The cube's POINT_ARRAY (at byte 60) announcing 20 of its 26 points.
  std::string cube = test_support::ReadFileBytes(models / "3ds/RotatingCube.3DS");
  ASSERT_GT(cube.size(), 68u);
  cube[66] = 20;
  cube[67] = 0;
  program_test::WriteBytes(scratch / "cube.3ds", cube);
  // The second entry of the material group "green" (at byte 1529) of the
  // cube with materials naming face 12 of its 12.
  std::string colours = test_support::ReadFileBytes(models / "3ds/cube_with_materials.3ds");
  ASSERT_GT(colours.size(), 1546u);
  colours[1545] = 12;
  colours[1546] = 0;
  program_test::WriteBytes(scratch / "colours.3ds", colours);
  const struct {
    const char* file;
    const char* status;
  } cases[] = {
      {"lines.obj",
       "status 0 imported; Object not supported : l 2 times, on lines 16, 19; Object not supported : p on line 17; "
       "Object not supported : ctech on line 18\n"},
      {"cube.3ds", "status 0 imported; POINT_ARRAY at byte 60 announces 20 entries and holds 26: the 26 held read\n"},
      {"colours.3ds",
       "status 0 imported; MSH_MAT_GROUP \"green\" at byte 1529 of object \"cube\": entry 1, at byte 1545, names "
       "face 12 of its 12 faces: passed over\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ProgramRun run = Import(scratch.Path(), c.file);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), c.status);
    EXPECT_NE(run.out.find("\nZevMesh "), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST(ZevimportCommandLine, HelpVersionAndFormatsSayWhatTheRegistryHas) {
  test_support::ScratchFolder scratch;
  const program_test::RegistryFacts registry = program_test::ReadRegistry();
  const std::vector<std::string>& listing = registry.listing;

  const ProgramRun formats = Import(scratch.Path(), "--formats");
  EXPECT_EQ(formats.exitCode, 0);
  std::vector<std::string> lines;
  for (const std::string& line : program_test::Lines(formats.out)) lines.push_back(program_test::Squeezed(line));
  EXPECT_EQ(lines, listing);

  const ProgramRun help = Import(scratch.Path(), "--help " + Quoted(kCube));
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: zevimport [options] <file>\n", 0), 0u) << help.out;
  std::vector<std::string> helpLines;
  for (const std::string& line : program_test::Lines(help.out)) helpLines.push_back(program_test::Squeezed(line));
  // It reads only: the help lists the readers.
  for (const std::string& line : registry.readerListing)
    EXPECT_NE(std::find(helpLines.begin(), helpLines.end(), line), helpLines.end()) << line;
  EXPECT_EQ(std::find(helpLines.begin(), helpLines.end(), "writers:"), helpLines.end());
  for (const char* words : {"--opt path=value", "--dump", "--formats", "--help", "--version", "exit codes:",
                            "the status line names the file read and those\nleft out"})
    EXPECT_NE(help.out.find(words), std::string::npos) << words;
  // Help only: the file was not imported (the help quotes the status line,
  // but no line is one).
  for (const std::string& line : program_test::Lines(help.out)) EXPECT_NE(line.rfind("status ", 0), 0u) << line;

  const ProgramRun version = Import(scratch.Path(), "--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("zevimport (scene toolkit ") + ZevManager::GetVersion(true) + ")\n");
}

// A reader whose output is cut off ("zevimport scene.zip --dump | head -1")
// is ended by SIGPIPE: the archive's unpack folder goes all the same, and
// the run still ends by the signal (exit 141 in a shell). The output pipe
// has no reader from the start, so the dump's first full buffer ends it.
TEST(ZevimportCommandLine, AnOutputCutOffLeavesNothingInTheTemporaryFolder) {
  test_support::ScratchFolder scratch;
  const std::filesystem::path models = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models/obj";
  std::vector<ZipTestEntry> entries;
  for (const char* name : {"spider.obj", "spider.mtl", "SpiderTex.jpg", "drkwood2.jpg"})
    entries.push_back({name, test_support::ReadFileBytes(models / name)});
  const std::string archive = (scratch / "scene.zip").string();
  ASSERT_TRUE(WriteZipTestArchive(archive, entries));
  const std::filesystem::path temporary = scratch / "tmp";
  std::filesystem::create_directory(temporary);

  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    setenv("TMPDIR", temporary.c_str(), 1);
    signal(SIGPIPE, SIG_DFL);
    execl(ZEVIMPORT_BINARY, "zevimport", archive.c_str(), "--dump", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[0]);
  close(output[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(temporary)) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
