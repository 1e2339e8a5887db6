// zevconvert run as a user runs it: refused command lines and failed
// conversions exit with their code and one line naming the cause, leaving
// the output folder as it was; created files get the usual mode, replaced
// ones keep theirs; --help, --version and --formats say what the plug-in
// registry has.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <algorithm>
#include <string>
#include <vector>

#include "scene/core/zev_manager.h"
#include "tests/tools/program_run.h"
#include "tests/tools/registry_listing.h"

namespace {

using program_test::FolderContents;
using program_test::Lines;
using program_test::ProgramRun;
using program_test::Quoted;
using program_test::Squeezed;

// Inputs are named from the source tree because the converter runs inside the scratch folder,
// where relative names such as notes.txt and out/x.obj have to resolve.
const std::filesystem::path kCube = std::filesystem::path(TEST_SOURCE_DIR) / "cube.obj";
const std::filesystem::path kBox = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models/obj/cornell_box.obj";
// Must stay above kColumns, which is built from it: objects of one source file are initialised in
// the order they are defined.
const std::filesystem::path kModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models";
// Only polylines and text: no entity the DXF reader makes a mesh of.
const std::filesystem::path kColumns = kModels / "dxf/columns_R2007.dxf";

// The arguments travel as one string, so a path from outside the scratch folder goes through
// Quoted first, and an --opt value with blanks or bars carries its own single quotes.
ProgramRun Convert(const std::filesystem::path& folder, const std::string& arguments) {
  return program_test::RunProgram(folder, ZEVCONVERT_BINARY, arguments);
}

// Both --formats and --help are compared with the registry's listing through this, so the
// comparison is on squeezed lines and not on the raw spacing of the output.
std::vector<std::string> SqueezedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(text)) lines.push_back(Squeezed(line));
  return lines;
}

// GoogleTest builds a new fixture for each test, so each starts with its own scratch folder and
// the same prepared files, whatever another test wrote.
class ZevconvertCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp and GoogleTest then skips the test body, so nothing runs
    // against a folder that could not be made.
    ASSERT_FALSE(scratch.Path().empty());
    out = scratch / "out";
    std::filesystem::create_directory(out);
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // mode is set on the next line.
    std::ofstream(out / "keep.obj") << "o kept\n";
    // 0640 differs from the 0644 expected of created files, so a replacement that took the mode of
    // a new file would show.
    std::filesystem::permissions(out / "keep.obj", std::filesystem::perms(0640));
    // Folders that bear an output file's name make the final write fail although the extension and
    // the parent folder are fine. They count as contents of the folder, so the list of expected
    // names further down has them too.
    std::filesystem::create_directory(out / "taken.dxf");
    std::filesystem::create_directory(out / "taken.dae");
    std::filesystem::create_directory(out / "taken.zev");
    // notes.txt is refused for its extension (code 2), while words.zev has a readable extension
    // and fails only once its contents are looked at (code 1).
    std::ofstream(scratch / "notes.txt") << "plain words\n";
    std::ofstream(scratch / "words.zev") << "plain words, no scene\n";
    // A real drawing cut to its first 10 KB.
    std::ofstream(scratch / "trunc.dxf", std::ios::binary)
        << test_support::ReadFileBytes(kColumns).substr(0, 10240);
  }

  test_support::ScratchFolder scratch;
  // Empty until SetUp has run; the tests use it for checking files, while the command lines spell
  // the same folder as the relative "out/".
  std::filesystem::path out;
};

// One snapshot of the output folder is compared after every case, so a stray file is first
// reported under the case that left it. The checks inside the loop are mostly non-fatal, which
// lets the remaining cases run on.
TEST_F(ZevconvertCommandLine, EveryBadInputGivesItsCodeAndOneLineAndLeavesTheFolderAsItWas) {
  const program_test::RegistryFacts registry = program_test::ReadRegistry();
  const std::string cube = Quoted(kCube);
  // Kept unquoted because the expected message shows the bare path; quoting is added only where it
  // becomes an argument.
  const std::string missing = (scratch / "missing.obj").string();
  // Each text in said must occur somewhere in the error line, in any order. A text that starts
  // with "zevconvert: " and ends with a newline pins the whole line, given the one-line check
  // below.
  struct BadCase {
    std::string arguments;
    int exitCode;
    std::vector<std::string> said;
  };
  // Code 2 stands for a command line that is refused, 1 for a conversion that fails. The extension
  // is reported in lower case: out/x.ZIP is answered with .zip. out/x.bvh expects 1, not 2, so it
  // is to fail as a conversion and not for its extension.
  const std::vector<BadCase> cases{
      {cube + " out/x.3ds", 2, {"no writer takes the extension .3ds (out/x.3ds)", "writable: .zev .dxf"}},
      {cube + " out/x.abc", 2, {"no writer takes the extension .abc"}},
      {cube + " out/x.txt", 2, {"no writer takes the extension .txt"}},
      {cube + " out/x.ZIP", 2, {"no writer takes the extension .zip"}},
      {cube + " out/noext", 2, {"no writer takes a name without extension (out/noext)"}},
      {"notes.txt out/x.obj", 2, {"no reader takes the extension .txt (notes.txt)", "readable: .zev .dxf .obj"}},
      {Quoted(missing) + " out/x.obj", 1, {"cannot read " + missing + ": No such file or directory"}},
      {cube + " out/none/x.obj", 1, {"cannot write out/none/x.obj: folder out/none: No such file or directory",
                                     "--mkdir"}},
      {cube + " out/none/deeper/x.dae", 1, {"folder out/none/deeper: No such file or directory"}},
      {cube + " out/taken.dxf", 1, {"zevconvert: cannot write out/taken.dxf: Is a directory\n"}},
      {cube + " out/taken.dae", 1, {"zevconvert: cannot write out/taken.dae: Is a directory\n"}},
      {cube + " out/taken.zev", 1, {"out/taken.zev"}},
      {cube + " out/keep.obj/x.obj", 1, {"out/keep.obj/x.obj: folder out/keep.obj: Not a directory"}},
      {"words.zev out/x.obj", 1, {"cannot read words.zev: Unexpected file type"}},
      {"trunc.dxf out/x.obj", 1,
       {"zevconvert: cannot read trunc.dxf: Unexpected end of file: the drawing stops before its closing EOF\n"}},
      {cube + " out/x.bvh", 1, {"out/x.bvh"}},
      {cube + " out/x.obj --bogus", 2, {"unknown option --bogus", "usage: zevconvert [options] <in> <out>"}},
      {cube, 2, {"missing output file"}},
      {"", 2, {"missing input and output files"}},
      {cube + " out/x.obj out/y.obj", 2, {"unexpected argument out/y.obj"}},
      {cube + " out/x.obj --opt", 2, {"missing value after --opt"}},
      {cube + " out/x.zev --form round", 2, {"unknown form round"}},
      {cube + " out/x.obj --form ascii", 2, {"no .obj writer writes form ascii"}},
      {cube + " out/x.zev --file-version ZEV199900", 2, {"no .zev writer writes version ZEV199900"}},
      {cube + " out/x.obj --file-version ZEV201900", 2, {"no .obj writer writes version ZEV201900"}},
      {cube + " out/x.obj --opt 'Export|Missing=1'", 2,
       {"zevconvert: cannot set option Export|Missing=1: no option Export|Missing; usage: "}},
      {cube + " out/x.obj --opt 'Import|AdvOptGrp|Dxf|ObjectDerivation=By colour'", 2,
       {"zevconvert: cannot set option Import|AdvOptGrp|Dxf|ObjectDerivation=By colour: By colour is none of "
        "By layer, By entity, By block; usage: "}},
      {cube + " out/x.obj --opt 'Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount=12.5'", 2,
       {": 12.5 is not a whole number; usage: "}},
      {cube + " out/x.obj --opt 'Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate=fast'", 2,
       {": fast is not a number; usage: "}},
      {cube + " out/x.obj --opt Export", 2, {"zevconvert: cannot set option Export: not path=value; usage: "}},
      // Nothing the output can hold: refused, the folder as it was.
      {Quoted(kModels / "bvh/walk1.bvh") + " out/x.obj", 1,
       {"zevconvert: nothing written to out/x.obj: ", "walk1.bvh holds no mesh or surface, all a .obj file holds\n"}},
      {Quoted(kModels / "bvh/walk1.bvh") + " out/keep.obj", 1, {"nothing written to out/keep.obj: "}},
      {Quoted(kColumns) + " out/x.dxf", 1,
       {"zevconvert: nothing written to out/x.dxf: ", "columns_R2007.dxf holds no mesh or surface"}},
      {Quoted(kColumns) + " out/x.obj", 1, {"nothing written to out/x.obj: "}},
      {Quoted(kModels / "trc/exampleFormat.trc") + " out/x.obj", 1, {"nothing written to out/x.obj: "}},
      {Quoted(kModels / "trc/exampleFormat.trc") + " out/x.dxf", 1, {"nothing written to out/x.dxf: "}},
      {Quoted(kModels / "c3d/walking5.c3d") + " out/x.dxf", 1, {"nothing written to out/x.dxf: "}},
  };
  const auto before = FolderContents(out);
  // Two empty snapshots would compare equal and prove nothing, so the prepared files must be seen
  // first.
  ASSERT_FALSE(before.empty());
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = Convert(scratch.Path(), c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Needed before the next check: on an empty text find gives npos and size() - 1 wraps round to
    // the same value, so silence would pass as one line.
    ASSERT_FALSE(run.err.empty());
    // The first newline must be the last character: "ab\n" has size 3 and its newline at 2. A
    // second line or a missing newline at the end both fail.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("zevconvert: ", 0), 0u) << run.err;
    for (const std::string& words : c.said) EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(FolderContents(out), before);
    EXPECT_FALSE(std::filesystem::exists(scratch / "none"));
  }

  // The refusals of an extension name every extension the registry has.
  const ProgramRun writers = Convert(scratch.Path(), cube + " out/x.3ds");
  // The names come from the registry at run time, so a newly registered writer is demanded here
  // without a change to the test. The blank and dot before the name keep it from matching inside
  // the path out/x.3ds.
  for (const std::string& extension : registry.writerExtensions)
    EXPECT_NE(writers.err.find(" ." + extension), std::string::npos) << extension;
  const ProgramRun readers = Convert(scratch.Path(), "notes.txt out/x.obj");
  for (const std::string& extension : registry.readerExtensions)
    EXPECT_NE(readers.err.find(" ." + extension), std::string::npos) << extension;
}

TEST_F(ZevconvertCommandLine, CreatedFilesGetTheUsualModeAndReplacedOnesKeepTheirs) {
  // files are names inside out; said is the exact error output, and its empty default means that
  // the run must be silent.
  struct Output {
    std::string arguments;
    std::vector<std::string> files;
    std::string said = "";
  };
  const std::vector<Output> outputs{
      {Quoted(kCube) + " out/cube.obj", {"cube.obj", "cube.mtl"}},
      // The box's front wall, an object without faces, is no mesh.
      {Quoted(kBox) + " out/box.obj",
       {"box.obj", "box.mtl"},
       "zevconvert: out/box.obj: not written: 1 node without a mesh (.obj holds meshes only)\n"},
      {Quoted(kCube) + " out/cube.dxf", {"cube.dxf"}},
      {Quoted(kCube) + " out/cube.dae", {"cube.dae"}},
      {Quoted(kCube) + " out/cube.zev", {"cube.zev"}},
      {Quoted(kCube) + " out/ascii.zev --form ascii", {"ascii.zev"}},
      {Quoted(kCube) + " out/six.zev --file-version ZEV201000", {"six.zev"}},
  };
  for (const Output& output : outputs) {
    SCOPED_TRACE(output.arguments);
    const ProgramRun run = Convert(scratch.Path(), output.arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Not a terminal: no progress, nothing said but what is left out.
    EXPECT_EQ(run.err, output.said);
    EXPECT_EQ(run.out, "");
    for (const std::string& file : output.files) {
      EXPECT_GT(std::filesystem::file_size(out / file), 0u) << file;
      // 0644 is what the usual 0666 of a new file leaves under a umask of 022.
      EXPECT_EQ(program_test::FileMode(out / file), 0644u) << file;
    }
  }
  // No temporary file stayed behind.
  std::set<std::string> expected{"keep.obj", "taken.dxf", "taken.dae", "taken.zev"};
  for (const Output& output : outputs) expected.insert(output.files.begin(), output.files.end());
  std::set<std::string> names;
  // The iterator also returns names that begin with a dot, so a hidden leftover would be noticed;
  // the set makes the unspecified directory order irrelevant.
  for (const auto& entry : std::filesystem::directory_iterator(out)) names.insert(entry.path().filename());
  EXPECT_EQ(names, expected);

  // Written again over files of other modes: each keeps its own.
  for (const char* file : {"keep.obj", "cube.dxf", "cube.dae", "cube.zev"}) {
    SCOPED_TRACE(file);
    std::filesystem::permissions(out / file, std::filesystem::perms(0640));
    const std::string before = test_support::ReadFileBytes(out / file);
    // The box is written over files that hold the cube or the "o kept" line, so changed bytes
    // prove that the file was really replaced and its mode not merely left alone.
    const ProgramRun run = Convert(scratch.Path(), Quoted(kBox) + " out/" + file);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(test_support::ReadFileBytes(out / file), before);
    EXPECT_EQ(program_test::FileMode(out / file), 0640u);
  }
}

// Two levels, out/a and out/a/b, are missing, so one run has to make a chain of folders. The
// option stands between input and output, which must not disturb their order.
TEST_F(ZevconvertCommandLine, MkdirMakesTheMissingFolders) {
  const ProgramRun run = Convert(scratch.Path(), Quoted(kCube) + " --mkdir out/a/b/cube.obj");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(program_test::FileMode(out / "a/b/cube.obj"), 0644u);
  EXPECT_EQ(program_test::FileMode(out / "a"), 0755u);
  EXPECT_EQ(program_test::FileMode(out / "a/b"), 0755u);
  // A line starting with "f " is an OBJ face, so the file holds geometry and not just a header.
  EXPECT_NE(test_support::ReadFileBytes(out / "a/b/cube.obj").find("\nf "), std::string::npos);
}

TEST_F(ZevconvertCommandLine, HelpVersionAndFormatsSayWhatTheRegistryHas) {
  const std::vector<std::string> listing = program_test::ReadRegistry().listing;

  const ProgramRun formats = Convert(scratch.Path(), "--formats");
  EXPECT_EQ(formats.exitCode, 0);
  EXPECT_EQ(formats.err, "");
  // Here the output must equal the listing line for line and in order; the help text below only
  // has to contain each of its lines.
  EXPECT_EQ(SqueezedLines(formats.out), listing);

  const ProgramRun help = Convert(scratch.Path(), "--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  const std::vector<std::string> lines = SqueezedLines(help.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "usage: zevconvert [options] <in> <out>");
  for (const std::string& line : listing)
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // These are sought in the raw help text, not the squeezed lines, so the two blanks in "0
  // converted" count.
  for (const char* words : {"--opt path=value", "--file-version name", "--form name", "--mkdir", "--formats",
                            "--help", "--version", "exit codes:", "0  converted", "ZEV files are read in versions 5, 6 and 7"})
    EXPECT_NE(help.out.find(words), std::string::npos) << words;
  // The same with the files given: help wins, nothing is written.
  EXPECT_EQ(Convert(scratch.Path(), Quoted(kCube) + " out/y.obj --help").out, help.out);
  EXPECT_FALSE(std::filesystem::exists(out / "y.obj"));

  const ProgramRun version = Convert(scratch.Path(), "--version");
  EXPECT_EQ(version.exitCode, 0);
  // The expected number is taken from the toolkit the test is linked with, so a version change
  // needs no edit here.
  EXPECT_EQ(version.out, std::string("zevconvert (scene toolkit ") + ZevManager::GetVersion(true) + ")\n");
}

}  // namespace
