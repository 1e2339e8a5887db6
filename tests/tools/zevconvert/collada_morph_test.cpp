// A morph of two targets through COLLADA (morph_two_targets.dae, written
// by hand as the format gives it: targets an "IDREF_array" of geometry
// ids): the document written names its targets by the ids of geometries it
// holds, in an "IDREF_array" other programs read, each target geometry
// named as the shape it gives, and reads back with both shapes and no note.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_scene.h"
#include "tests/tools/program_run.h"
#include "tests/tools/scene_files.h"
#include "tests/tools/zevconvert/peer_programs.h"

namespace {

namespace fs = std::filesystem;
using program_test::ProgramRun;

std::vector<std::string> ShapeNames(const fs::path& file)
{
    std::vector<std::string> names;
    const program_test::ImportedScene imported(file);
    for (int i = 0; imported.Get() && i < imported.Get()->GetSrcObjectCount<ZevShape>(); ++i)
        names.push_back(imported.Get()->GetSrcObject<ZevShape>(i)->GetName());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ZevconvertColladaMorph, TargetsAreGeometriesOfTheDocumentNamedAsTheirShapes)
{
    test_support::ScratchFolder scratch;
    const fs::path source = fs::path(TEST_SOURCE_DIR) / "morph_two_targets.dae";
    ASSERT_EQ(test_support::WrittenColladaProblems(source), "");
    const std::vector<std::string> shapes = {"cube1", "cube2"};
    ASSERT_EQ(ShapeNames(source), shapes);

    const ProgramRun run =
        program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, program_test::Quoted(source) + " out.dae");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(test_support::WrittenColladaProblems(scratch / "out.dae"), "");
    const std::string text = test_support::ReadFileBytes(scratch / "out.dae");
    EXPECT_NE(text.find("<IDREF_array id=\"face-lib-morph-targets-array\" count=\"2\">cube1-lib cube2-lib</IDREF_array>"),
              std::string::npos);
    EXPECT_EQ(text.find("Name_array id=\"face-lib-morph-targets"), std::string::npos);
    EXPECT_NE(text.find("<geometry id=\"cube1-lib\" name=\"cube1\">"), std::string::npos);
    EXPECT_NE(text.find("<geometry id=\"cube2-lib\" name=\"cube2\">"), std::string::npos);
    for (const char* program : {"assimp", "pycollada"}) {
        const peer_programs::Facts read = peer_programs::FactsOfPeer(scratch.Path(), program, scratch / "out.dae");
        EXPECT_EQ(read.errors, std::vector<std::string>()) << program;
    }

    EXPECT_EQ(ShapeNames(scratch / "out.dae"), shapes);
    const ProgramRun read = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "out.dae");
    EXPECT_EQ(program_test::FirstLine(read.out), "status 0 imported");
    EXPECT_EQ(read.out.find("notification"), std::string::npos) << read.out;
}

}  // namespace
