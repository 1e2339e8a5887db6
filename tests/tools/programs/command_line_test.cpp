// zevdump and model_converter run as a user runs them: a bad argument or
// file gives its exit code and one line naming the cause, the asset folder
// stays as it was, and --help, --version and --formats answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene/core/zev_manager.h"
#include "tests/tools/program_run.h"
#include "tests/tools/registry_listing.h"

namespace {

using program_test::ProgramRun;
using program_test::Quoted;

// The programs are started with a scratch folder as their working directory, so the inputs kept
// with the tests are named from TEST_SOURCE_DIR and not relative to that directory.
const std::filesystem::path kTests = std::filesystem::path(TEST_SOURCE_DIR) / "../..";
const std::filesystem::path kRock = kTests / "data/converter/rock.zev";
const std::filesystem::path kBox = kTests / "data/models/obj/cornell_box.obj";

// The arguments are pasted into a shell command as they stand, so a path that may hold blanks has
// to go through Quoted first. An entry of said that ends in a newline pins the whole message; one
// without it pins only the beginning and leaves the rest of the line open.
struct BadCase {
  std::string arguments;
  int exitCode;
  std::string said;  // the start of the one line on standard error
};

// Runs each case in the scratch folder and watches the given folder, which may be the scratch
// folder itself or one inside it. The listing is taken once, before the first case, so whatever a
// case leaves behind also fails the cases after it. Files the cases need must therefore exist
// before the call.
void ExpectRefusals(const std::string& binary, const std::vector<BadCase>& cases,
                    const test_support::ScratchFolder& scratch, const std::filesystem::path& folder) {
  const auto before = program_test::FolderContents(folder);
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = program_test::RunProgram(scratch.Path(), binary, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << run.err;
    // The first newline must be the last character: for "ab\n" both sides are 2. With empty output
    // both sides become npos and agree, so a silent program is caught by the prefix check above,
    // not here.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
    // RunProgram removes its .stdout and .stderr files before returning, so they do not show up in
    // this comparison.
    EXPECT_EQ(program_test::FolderContents(folder), before);
  }
}

TEST(ZevdumpCommandLine, BadArgumentsAndFilesGiveTheirCodeAndOneLine) {
  test_support::ScratchFolder scratch;
  // Each stream is a temporary, closed at the end of its statement, so the bytes are on disk
  // before any program is started.
  std::ofstream(scratch / "words.zev") << "plain words\n";
  // The folder serves two cases: it is given as an input itself, and "./sub/../missing.zev" needs
  // it because the system resolves "sub" before it steps back out.
  std::filesystem::create_directory(scratch / "sub");
  // The length 27 counts the 20 characters of text and the 7 bytes after them. Without it the
  // string would end at the first zero byte, and the header would be cut to its text.
  std::ofstream(scratch / "broken.zev", std::ios::binary)
      << std::string("Divirod ZEV Binary  \x00\x1A\x00\x4C\x1D\x00\x00", 27) << std::string(40, '\x7F');
  const std::string missing = (scratch / "missing.zev").string();
  const std::string usage = "; usage: zevdump [options] <file>\n";
  ExpectRefusals(ZEVDUMP_BINARY,
                 {
                     {"--all", 2, "zevdump: unknown option --all" + usage},
                     {"", 2, "zevdump: missing file" + usage},
                     {Quoted(kRock) + " more.zev", 2, "zevdump: unexpected argument more.zev" + usage},
                     {Quoted(missing), 1, "zevdump: cannot read " + missing + ": No such file or directory\n"},
                     // The path as given, with the system's reason.
                     {"missing.zev", 1, "zevdump: cannot read missing.zev: No such file or directory\n"},
                     {"./sub/../missing.zev", 1, "zevdump: cannot read ./sub/../missing.zev: No such file or directory\n"},
                     {"sub", 1, "zevdump: cannot read sub: Is a directory\n"},
                     {"words.zev", 1, "zevdump: cannot read words.zev: not a ZEV file"},
                     {Quoted(kBox), 1, "zevdump: cannot read " + kBox.string() + ": not a ZEV file (no ZEV header at its start)\n"},
                     // A ZEV header over broken records is a damaged ZEV file.
                     {"broken.zev", 1, "zevdump: cannot read broken.zev: File is corrupted"},
                 },
                 scratch, scratch.Path());

  // The counterpart to the refusals: the same rock that was refused with an extra argument is
  // accepted alone, with nothing on standard error.
  const ProgramRun dump = program_test::RunProgram(scratch.Path(), ZEVDUMP_BINARY, Quoted(kRock));
  EXPECT_EQ(dump.exitCode, 0);
  EXPECT_EQ(dump.err, "");
  EXPECT_NE(dump.out.find("form: ASCII"), std::string::npos) << dump.out;
}

TEST(ZevdumpCommandLine, ListsEveryFormTheHelpNames) {
  // The forms --help claims, made by the converter from one scene.
  test_support::ScratchFolder scratch;
  // The phrase searched for below spans a line break of the help text, so wrapping that text
  // differently also fails this test.
  const ProgramRun help = program_test::RunProgram(scratch.Path(), ZEVDUMP_BINARY, "--help");
  ASSERT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("versions 5, 6 and 7, binary, ASCII or\nenciphered"), std::string::npos) << help.out;
  // Each row gives the converter's options and the two facts the dump must then print. Rows
  // without a file version expect version 7.
  const struct {
    std::string options;
    std::string form;
    std::string version;
  } forms[] = {
      {"--form binary", "form: binary", "version: 7"},
      {"--form ascii", "form: ASCII", "version: 7"},
      {"--form encrypted", "form: binary, 64-bit records, enciphered", "version: 7"},
      {"--form binary --file-version ZEV201000", "form: binary", "version: 6"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.options);
    // Every round writes the same out.zev. The ASSERT on the exit code stops the test when a
    // conversion fails, so the dump never lists the file of the round before.
    const ProgramRun convert =
        program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, Quoted(kRock) + " out.zev " + form.options);
    ASSERT_EQ(convert.exitCode, 0) << convert.err;
    const ProgramRun dump = program_test::RunProgram(scratch.Path(), ZEVDUMP_BINARY, "out.zev");
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_NE(dump.out.find(form.form), std::string::npos) << dump.out.substr(0, 200);
    EXPECT_NE(dump.out.find(form.version), std::string::npos) << dump.out.substr(0, 200);
  }
}

// A file cut short, as a download or a full disk leaves it, is never taken
// for a whole one by any program: a cut scene or model is refused with the
// reader's reason and nothing is written from it; a cut motion keeps its
// whole frames and every program says how many were announced and read.
TEST(SceneProgramsCutFiles, ARefusedFileWritesNothingAndAShortOneIsReported) {
  test_support::ScratchFolder scratch;
  const std::string rock = test_support::ReadFileBytes(kRock);
  // Multiplying before dividing matters in integer arithmetic: 1000 bytes give 600, while 6 / 10
  // taken first would give 0 and an empty file.
  std::ofstream(scratch / "cut.zev", std::ios::binary) << rock.substr(0, rock.size() * 6 / 10);
  // The cut below keeps 13 characters from the start of the face, so "22/10" ends as "22/1". That
  // is still a well-formed number, and only the end of the file tells the reader that the
  // statement is incomplete.
  const std::string model = test_support::ReadFileBytes(kTests / "data/models/obj/map-bump.obj");
  // Inside the second number of a face: "f 36/9/3 22/1".
  std::ofstream(scratch / "cut.obj", std::ios::binary) << model.substr(0, model.find("f 36/9/3 22/10") + 13);
  // Taken after both cut files are written and before any program runs, so an out.obj, out.zev,
  // out.dae or Assets folder created by a refused run shows as a difference.
  const auto before = program_test::FolderContents(scratch.Path());
  // onOutput says where the reason is looked for: zevimport gives its status on standard output,
  // the other programs report on standard error.
  const struct {
    std::string binary;
    std::string arguments;
    std::string said;
    bool onOutput;
  } refused[] = {
      {ZEVIMPORT_BINARY, "cut.zev", "status 7 File is corrupted", true},
      {ZEVDUMP_BINARY, "cut.zev", "zevdump: cannot read cut.zev: File is corrupted", false},
      {ZEVCONVERT_BINARY, "cut.zev out.obj", "zevconvert: cannot read cut.zev: File is corrupted", false},
      {ZEVCONVERT_BINARY, "cut.zev out.zev", "zevconvert: cannot read cut.zev: File is corrupted", false},
      {MODEL_CONVERTER_BINARY, "cut.zev Assets", "File is corrupted", false},
      {ZEVIMPORT_BINARY, "cut.obj", "status 1 Unexpected end of file inside a statement on line 420", true},
      {ZEVCONVERT_BINARY, "cut.obj out.dae",
       "zevconvert: cannot read cut.obj: Unexpected end of file inside a statement on line 420", false},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = program_test::RunProgram(scratch.Path(), c.binary, c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    // The reason is searched for anywhere in the text, since the rows for zevimport and
    // model_converter give it without the words that lead up to it.
    EXPECT_NE((c.onOutput ? run.out : run.err).find(c.said), std::string::npos) << run.out << run.err;
    EXPECT_EQ(program_test::FolderContents(scratch.Path()), before);
  }

  // The motion as the converter writes it (its skeleton beside it), cut
  // inside its seventh frame: six of fourteen stand.
  ASSERT_EQ(program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                     Quoted(kTests / "data/models/bvh/walk1.bvh") + " walk.amc").exitCode, 0);
  const std::string motion = test_support::ReadFileBytes(scratch / "walk.amc");
  // The cut motion keeps the name walk.amc in a folder of its own, with the whole skeleton copied
  // beside it, and the pair it was made from stays untouched.
  std::filesystem::create_directory(scratch / "cut");
  std::filesystem::copy_file(scratch / "walk.asf", scratch / "cut/walk.asf");
  // The inner find stops at the line holding only 7, which opens the seventh frame, and the outer
  // one at the first "Spine2" after it. Adding 12 keeps the six letters of that name and six
  // characters more, so the frame breaks off there and frames 1 to 6 remain whole.
  std::ofstream(scratch / "cut/walk.amc", std::ios::binary)
      << motion.substr(0, motion.find("Spine2", motion.find("\n7\n")) + 12);
  const ProgramRun read = program_test::RunProgram(scratch / "cut", ZEVIMPORT_BINARY, "walk.amc");
  // Unlike a cut scene or model, a short motion counts as a success, so the exit code is 0 and
  // only the message tells that frames are missing.
  EXPECT_EQ(read.exitCode, 0);
  EXPECT_EQ(read.out.rfind("status 0 imported; 14 frames announced, 6 read\n", 0), 0u) << read.out;
  const ProgramRun converted = program_test::RunProgram(scratch / "cut", ZEVCONVERT_BINARY, "walk.amc out.bvh");
  EXPECT_EQ(converted.exitCode, 0) << converted.err;
  EXPECT_NE(converted.err.find("zevconvert: walk.amc: 14 frames announced, 6 read\n"), std::string::npos)
      << converted.err;
  // The written file has to announce the six frames it holds, not the fourteen its source
  // promised.
  const std::string written = test_support::ReadFileBytes(scratch / "cut/out.bvh");
  EXPECT_NE(written.find("Frames:\t6\n"), std::string::npos) << written.substr(written.find("MOTION"), 40);
}

TEST(ModelConverterCommandLine, BadArgumentsGiveTheirCodeAndOneLineAndLeaveTheFolder) {
  test_support::ScratchFolder scratch;
  const std::filesystem::path assets = scratch / "Assets";
  // A good conversion comes first, so the folder the refusals must leave alone already has content
  // that a bad run could change or remove.
  ASSERT_EQ(program_test::RunProgram(scratch.Path(), MODEL_CONVERTER_BINARY, Quoted(kRock) + " Assets").exitCode, 0);
  // A folder with a model's extension gets past the check of the extension, so its refusal comes
  // from trying to read it.
  std::filesystem::create_directory(assets / "Models.obj");
  const std::string usage = "; usage: model_converter <scene file> <asset folder> [--dump]\n";
  // Code 2 stands for a command line that cannot be used, code 1 for a file that cannot be read.
  // The file notes.txt is never created, yet it gives 2, so the extension is judged before the
  // file is looked for; missing.obj has an extension with a reader and gives 1.
  ExpectRefusals(MODEL_CONVERTER_BINARY,
                 {
                     {Quoted(kRock) + " Assets --verbose", 2, "model_converter: unknown option --verbose" + usage},
                     {Quoted(kRock), 2, "model_converter: missing asset folder" + usage},
                     {Quoted(kRock) + " Assets Other", 2, "model_converter: unexpected argument Other" + usage},
                     {"notes.txt Assets", 2, "model_converter: no reader takes the extension .txt (notes.txt)"},
                     // A file it cannot read says why.
                     {"missing.obj Assets", 1, "model_converter: cannot read missing.obj: No such file or directory\n"},
                     {"Assets/Models.obj Assets", 1, "model_converter: cannot read Assets/Models.obj: Is a directory\n"},
                 },
                 scratch, assets);
}

TEST(ModelConverterCommandLine, HelpVersionAndFormatsAnswer) {
  test_support::ScratchFolder scratch;
  // The expected lines come from the registry and not from a list in this test, so a reader or
  // writer added there needs no change here.
  const program_test::RegistryFacts registry = program_test::ReadRegistry();
  const std::vector<std::string>& listing = registry.listing;
  const ProgramRun formats = program_test::RunProgram(scratch.Path(), MODEL_CONVERTER_BINARY, "--formats");
  EXPECT_EQ(formats.exitCode, 0);
  std::vector<std::string> lines;
  // Squeezing takes out the padding that lines up the columns, so the comparison below depends on
  // the words and the order of the lines, not on column widths.
  for (const std::string& line : program_test::Lines(formats.out)) lines.push_back(program_test::Squeezed(line));
  EXPECT_EQ(lines, listing);

  const ProgramRun help = program_test::RunProgram(scratch.Path(), MODEL_CONVERTER_BINARY, "--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: model_converter <scene file> <asset folder> [--dump]\n", 0), 0u);
  std::vector<std::string> helpLines;
  for (const std::string& line : program_test::Lines(help.out)) helpLines.push_back(program_test::Squeezed(line));
  // It reads only: the help lists the readers.
  for (const std::string& line : registry.readerListing)
    EXPECT_NE(std::find(helpLines.begin(), helpLines.end(), line), helpLines.end()) << line;
  // This looks for a whole line reading "writers:", not for the word inside some other sentence.
  EXPECT_EQ(std::find(helpLines.begin(), helpLines.end(), "writers:"), helpLines.end());

  // The version is taken from the toolkit this test is built with, so the programs must report the
  // same one and no number has to be kept up to date here.
  const ProgramRun version = program_test::RunProgram(scratch.Path(), MODEL_CONVERTER_BINARY, "--version");
  EXPECT_EQ(version.out, std::string("model_converter (scene toolkit ") + ZevManager::GetVersion(true) + ")\n");
  const ProgramRun dumpVersion = program_test::RunProgram(scratch.Path(), ZEVDUMP_BINARY, "--version");
  EXPECT_EQ(dumpVersion.out, std::string("zevdump (scene toolkit ") + ZevManager::GetVersion(true) + ")\n");
}

TEST(SceneProgramsHelp, EachSpeaksOfItselfAndAReaderListsNoWriters) {
  test_support::ScratchFolder scratch;
  // The flag writes sets what the help must show: a program that writes has to list writers and
  // the versions written, and the others must mention neither.
  const struct {
    const char* name;
    std::string binary;
    bool writes;
  } programs[] = {
      {"zevimport", ZEVIMPORT_BINARY, false},
      {"zevconvert", ZEVCONVERT_BINARY, true},
      {"zevdump", ZEVDUMP_BINARY, false},
      {"model_converter", MODEL_CONVERTER_BINARY, false},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.name);
    const ProgramRun help = program_test::RunProgram(scratch.Path(), program.binary, "--help");
    EXPECT_EQ(help.exitCode, 0);
    // The blank after the name makes it match as a whole word, so a longer name that begins the
    // same way would not pass.
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + program.name + " ", 0), 0u) << help.out;
    for (const auto& other : programs) {
      // This compares pointers, not text. It works because both loops walk the same array, so an
      // entry meets its own pointer exactly once and is skipped there.
      if (other.name != program.name) {
        EXPECT_EQ(help.out.find(other.name), std::string::npos) << other.name << " in\n" << help.out;
      }
    }
    // One equality checks both directions: zevconvert fails if the heading is missing, and the
    // three readers fail if it appears.
    EXPECT_EQ(help.out.find("writers:") != std::string::npos, program.writes) << help.out;
    EXPECT_EQ(help.out.find("versions written") != std::string::npos, program.writes) << help.out;
  }
}

}  // namespace
