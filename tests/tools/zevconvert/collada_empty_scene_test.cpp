// A scene of no node (a document of a material library alone, a ZEV file
// made from one) written to COLLADA: a visual scene holds at least one
// node, so the document holds none and no <scene>; it is valid against the
// COLLADA 1.4.1 schema and reads back as the empty scene it is, nothing said.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/written_collada_check.h"
#include "tests/tools/program_run.h"

namespace {

using program_test::ProgramRun;

const char kMaterialsAlone[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
    "  <asset><created>2020-01-01T00:00:00Z</created><modified>2020-01-01T00:00:00Z</modified></asset>\n"
    "  <library_materials><material id=\"m\" name=\"m\"><instance_effect url=\"#e\"/></material></library_materials>\n"
    "  <library_effects><effect id=\"e\"><profile_COMMON><technique sid=\"t\"><lambert><diffuse>"
    "<color>1 0 0 1</color></diffuse></lambert></technique></profile_COMMON></effect></library_effects>\n"
    "</COLLADA>\n";

TEST(ZevconvertColladaEmptyScene, ASceneOfNoNodeIsWrittenAsAValidDocumentThatReadsBackEmpty) {
  test_support::ScratchFolder scratch;
  program_test::WriteBytes(scratch / "materials.dae", kMaterialsAlone);
  ASSERT_EQ(program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "materials.dae empty.zev").exitCode, 0);
  for (const char* source : {"materials.dae", "empty.zev"}) {
    SCOPED_TRACE(source);
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, std::string(source) + " out.dae");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(program_test::LinesSaidOf(run, "zevconvert", "out.dae"), std::vector<std::string>()) << run.err;
    EXPECT_EQ(test_support::WrittenColladaProblems(scratch / "out.dae"), "");
    const std::string text = test_support::ReadFileBytes(scratch / "out.dae");
    EXPECT_EQ(text.find("<visual_scene"), std::string::npos) << text;
    EXPECT_EQ(text.find("<scene"), std::string::npos) << text;
    const ProgramRun read = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "--dump out.dae");
    EXPECT_EQ(program_test::FirstLine(read.out), "status 0 imported") << read.out;
    EXPECT_EQ(read.out.find("notification"), std::string::npos) << read.out;
    EXPECT_EQ(read.out.find("node 1 "), std::string::npos) << read.out;
  }
}

}  // namespace
