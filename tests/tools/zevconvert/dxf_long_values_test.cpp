// A DXF value longer than the reader's line (a layer name of another
// program's drawing) is read as the part the reader keeps, and said with
// its line and length, never cut unsaid; one that fits is read whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/program_run.h"

namespace {

using program_test::ProgramRun;

// One 3DFACE on the layer; the layer name stands on line 8.
std::string OneFaceOnLayer(const std::string& layer) {
  return "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n" + layer +
         "\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n"
         "0\nENDSEC\n0\nEOF\n";
}

TEST(ZevconvertDxfLongValues, AValuePastTheReadersLineIsSaidWithItsLineAndLength) {
  struct Case {
    size_t length;
    const char* trailing;  // blanks after the name, on its line
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {1239, "", {}},
      // Blanks past the line's end cut no value.
      {1200, "                                                                                ", {}},
      {1240, "", {"Cut 1 value past 1239 bytes to its first 1239: line 8 (1240 bytes)."}},
      {10000, "", {"Cut 1 value past 1239 bytes to its first 1239: line 8 (10000 bytes)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    test_support::ScratchFolder scratch;
    program_test::WriteBytes(scratch / "long.dxf", OneFaceOnLayer(std::string(c.length, 'L') + c.trailing));
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "long.dxf long.zev");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(program_test::LinesSaidOf(run, "zevconvert", "long.dxf"), c.said) << run.err;
    // The node takes the layer's name as read: whole, or the part said.
    const ProgramRun dump = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "--dump long.zev");
    ASSERT_EQ(dump.exitCode, 0) << dump.out << dump.err;
    const size_t kept = c.length < 1239 ? c.length : 1239;
    EXPECT_NE(dump.out.find("\"" + std::string(kept, 'L') + "\""), std::string::npos);
  }
}

}  // namespace
