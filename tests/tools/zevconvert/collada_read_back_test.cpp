// The COLLADA writer's documents read back with no note: every real
// skeleton, motion, mesh and COLLADA file of the test data written to
// COLLADA, in either form of the node transforms (one matrix each, or the
// separate translation, rotations and scaling), and the document written
// again from itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"
#include "tests/support/written_collada_check.h"

namespace {

namespace fs = std::filesystem;
using program_test::ProgramRun;

const fs::path kRealModels = fs::path(TEST_SOURCE_DIR) / "../../data/models";

// Converts with the transform form asked; what zevimport says of the output.
std::string ConvertAndRead(const fs::path& folder, const std::string& input, const std::string& output,
                           bool singleMatrix)
{
    const ProgramRun converted = program_test::RunProgram(
        folder, ZEVCONVERT_BINARY,
        std::string("--opt 'Export|AdvOptGrp|Collada|SingleMatrix=") + (singleMatrix ? "true" : "false") + "' " +
            program_test::Quoted(input) + " " + output);
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(test_support::WrittenColladaProblems(folder / output), "");
    const ProgramRun read = program_test::RunProgram(folder, ZEVIMPORT_BINARY, output);
    EXPECT_EQ(read.err, "");
    return program_test::FirstLine(read.out);
}

TEST(ZevconvertColladaReadBack, EveryRealFileWrittenToColladaReadsBackWithNoNote)
{
    test_support::ScratchFolder scratch;
    std::vector<std::string> inputs;
    for (const char* file : {"bvh/walk1.bvh", "bvh/cmu_12_01_walk.bvh", "obj/cornell_box.obj", "obj/map-bump.obj",
                             "obj/spider.obj", "dae/duck.dae", "dae/library_animation_clips.dae",
                             "dae/skin_2_influence.dae", "dae/trifans.dae"})
        inputs.push_back((kRealModels / file).string());
    // The test data holds no HTR file of another program: the skeletons go
    // through the HTR writer first.
    for (const char* skeleton : {"walk1", "cmu_12_01_walk"}) {
        const std::string htr = std::string(skeleton) + ".htr";
        const fs::path bvh = kRealModels / "bvh" / (std::string(skeleton) + ".bvh");
        const ProgramRun run =
            program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, program_test::Quoted(bvh) + " " + htr);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        inputs.push_back((scratch / htr).string());
    }
    for (const std::string& input : inputs) {
        for (const bool singleMatrix : {true, false}) {
            SCOPED_TRACE(fs::path(input).filename().string() + (singleMatrix ? ", one matrix a node"
                                                                              : ", transforms apart"));
            EXPECT_EQ(ConvertAndRead(scratch.Path(), input, "written.dae", singleMatrix), "status 0 imported");
            EXPECT_EQ(ConvertAndRead(scratch.Path(), (scratch / "written.dae").string(), "again.dae", singleMatrix),
                      "status 0 imported");
        }
    }
}

} // namespace
