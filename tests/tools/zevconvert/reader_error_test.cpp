// A reader that goes on past an error, named in its status or in a file
// notification (COLLADA's "ERROR:" lines), has left part of the file out,
// whichever reader it is: neither program calls that a success.
// zevimport prints the status without "imported" and exits 1; zevconvert
// says why on standard error, exits 1 and writes nothing, whatever the
// output format.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/damaged_duck.h"
#include "tests/tools/program_run.h"

namespace {

using program_test::Lines;
using program_test::ProgramRun;
using program_test::Quoted;

const std::filesystem::path kHere = std::filesystem::path(TEST_SOURCE_DIR);
const std::filesystem::path kShippedModels = kHere / "../../../data/Assets/Models";

// The shipped sphere as a DXF polyface mesh, the way a user gets one.
std::string SphereDrawing(const test_support::ScratchFolder& scratch) {
  const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                                  Quoted(kShippedModels / "sphere.zev") + " sphere.dxf");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string text = test_support::ReadFileBytes(scratch / "sphere.dxf");
  std::filesystem::remove(scratch / "sphere.dxf");
  return text;
}

// The text with its line `index` (0-based) replaced.
std::string WithLine(const std::string& text, size_t index, const std::string& line) {
  std::vector<std::string> lines = Lines(text);
  lines.at(index) = line;
  std::string joined;
  for (const std::string& each : lines) joined += each + "\n";
  return joined;
}

// The index of the value line after the n-th code line (0-based) holding
// the code, whose record's code-0 value is `kind`.
size_t ValueOfCode(const std::string& text, const std::string& kind, const std::string& code, int n) {
  const std::vector<std::string> lines = Lines(text);
  std::string record;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const std::string squeezed = program_test::Squeezed(lines[i]);
    if (squeezed == "0") record = lines[i + 1];
    if (record == kind && squeezed == code && n-- == 0) return i + 1;
  }
  ADD_FAILURE() << "no " << code << " in a " << kind;
  return 0;
}

// The names in the folder; the damaged file itself stays as it was.
std::vector<std::string> Names(const test_support::ScratchFolder& scratch) {
  std::vector<std::string> names;
  for (const auto& [name, contents] : program_test::FolderContents(scratch.Path())) names.push_back(name);
  return names;
}

struct Damaged {
  const char* what;
  const char* file;
  // Writes the damaged file into the folder.
  std::function<void(const test_support::ScratchFolder&)> make;
  const char* status;  // the start of the status line
};

TEST(ZevconvertReaderError, AnErrorTheReaderWentOnPastIsNoImportAndWritesNothing) {
  const Damaged cases[] = {
      {"a polyface face naming a point its polyline lacks", "sphere.dxf",
       [](const test_support::ScratchFolder& scratch) {
         const std::string whole = SphereDrawing(scratch);
         // The first face record's first vertex number: far past the points.
         const size_t number = ValueOfCode(whole, "VERTEX", "71", 0);
         program_test::WriteBytes(scratch / "sphere.dxf", WithLine(whole, number, "9999"));
       },
       "status 4 Index out of range"},
      // The finding: one code line's 0 became the letter O.
      {"a letter for the code before a polyface VERTEX", "sphere.dxf",
       [](const test_support::ScratchFolder& scratch) {
         const std::string whole = SphereDrawing(scratch);
         const size_t vertex = ValueOfCode(whole, "VERTEX", "0", 10) - 1;
         program_test::WriteBytes(scratch / "sphere.dxf", WithLine(whole, vertex, "  O"));
       },
       "status 1 Line "},
      {"a letter for the code before a LINE", "lines.dxf",
       [](const test_support::ScratchFolder& scratch) {
         const std::string whole = test_support::ReadFileBytes(kHere / "../../data/models/dxf/lineTest.dxf");
         const size_t line = ValueOfCode(whole, "LINE", "0", 0) - 1;
         program_test::WriteBytes(scratch / "lines.dxf", WithLine(whole, line, "O"));
       },
       "status 1 Line "},
      // The finding: one index of a real OBJ file's face changed, past its
      // 762 points.
      {"an OBJ face naming a point past the file's", "spider.obj",
       [](const test_support::ScratchFolder& scratch) {
         const std::string whole = test_support::ReadFileBytes(kHere / "../../data/models/obj/spider.obj");
         const size_t face = whole.find("f 710/140/488 691/140/488");
         ASSERT_NE(face, std::string::npos);
         program_test::WriteBytes(scratch / "spider.obj", whole.substr(0, face) + "f 910" + whole.substr(face + 5));
       },
       "status 1 Face vertex \"910/140/488\" names position 910 of the 762 read so far on line 3294"},
      {"the second of two OBJ quads naming point 9 of 6", "quads.obj",
       [](const test_support::ScratchFolder& scratch) {
         program_test::WriteBytes(scratch / "quads.obj",
                                  "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nf 1 2 3 4\nf 2 5 6 9\n");
       },
       "status 1 Face vertex \"9\" names position 9 of the 6 read so far on line 8"},
      // The finding: a face of the rotating cube naming point 260 of its 26
      // (its FACE_ARRAY at 650, face 3 at 682, its second point at 684).
      {"a 3DS face naming a point its object lacks", "cube.3ds",
       [](const test_support::ScratchFolder& scratch) {
         std::string cube = test_support::ReadFileBytes(kHere / "../../data/models/3ds/RotatingCube.3DS");
         ASSERT_GT(cube.size(), 686u);
         cube[684] = char(260 & 0xFF);
         cube[685] = char(260 >> 8);
         program_test::WriteBytes(scratch / "cube.3ds", cube);
       },
       "status 4 3DS-ERR_INVALID_DATA: The structure passed as an argument to the function has invalid or out of "
       "range data in its fields.: FACE_ARRAY at byte 650 of object \"Box01\": face 3, at byte 682, names point 260 "
       "of its 26 points"},
      {"a NURBS surface of zero weights", "nurbs.zev",
       [](const test_support::ScratchFolder& scratch) {
         std::filesystem::copy_file(kHere / "nurbs_zero_weights.zev", scratch / "nurbs.zev");
       },
       // Named by the line of the surface's points.
       "status 1 line 396: Weight must be greater than 0"},
      // The finding: one blank of the duck's index list became an x; the
      // reader says so in a notification alone, its status at success.
      {"a word in a COLLADA index list that is no index", "duck.dae",
       [](const test_support::ScratchFolder& scratch) {
         program_test::WriteBytes(scratch / "duck.dae",
                                  test_support::DuckWithAWordThatIsNoIndex(kHere / "../../data/models/dae/duck.dae"));
       },
       "status 7 geometry \"LOD3spShape-lib\": polylist \"blinn3SG\": value 12737 of <p> at line 159 (\"1307x402\") "
       "is no index"},
      // The scene's only instance renamed: a document of no scene is no
      // conversion.
      {"a renamed instance of the visual scene", "duck.dae",
       [](const test_support::ScratchFolder& scratch) {
         std::string duck = test_support::ReadFileBytes(kHere / "../../data/models/dae/duck.dae");
         const size_t instance = duck.find("<instance_visual_scene ");
         ASSERT_NE(instance, std::string::npos);
         duck.replace(instance, 22, "<instance_visual_scen");
         program_test::WriteBytes(scratch / "duck.dae", duck);
       },
       "status 7 <instance_visual_scen> at line 197 is no element of <scene> in <COLLADA>: it is left out"},
  };
  for (const Damaged& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScratchFolder scratch;
    c.make(scratch);
    const std::vector<std::string> before = Names(scratch);
    const std::string damaged = test_support::ReadFileBytes(scratch / c.file);

    const ProgramRun imported = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, c.file);
    EXPECT_EQ(imported.exitCode, 1);
    const std::vector<std::string> said = Lines(imported.out);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0].rfind(c.status, 0), 0u) << said[0];
    EXPECT_EQ(said[0].find("imported"), std::string::npos) << said[0];
    // The status line alone: no object of a scene that lacks a part.
    EXPECT_EQ(said.size(), 1u) << imported.out;

    for (const char* output : {"out.zev", "out.dae", "out.obj", "out.dxf"}) {
      const ProgramRun converted = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                                            std::string(c.file) + " " + output);
      EXPECT_EQ(converted.exitCode, 1) << output;
      EXPECT_EQ(converted.err, "zevconvert: cannot read " + std::string(c.file) + ": " +
                                   said[0].substr(said[0].find(' ', 7) + 1) + "\n")
          << output;
      EXPECT_EQ(Names(scratch), before) << output;
      EXPECT_EQ(test_support::ReadFileBytes(scratch / c.file), damaged) << output;
    }
  }
}

}  // namespace
