// A file the converter writes reads back with nothing said: every real
// skeleton and mesh file of the test data, written by each writer that
// takes what it holds, imports with the plain "status 0 imported". The
// HTR files are those the converter makes of the BVH ones.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"

namespace {

using program_test::Lines;
using program_test::ProgramRun;

const std::filesystem::path kRealModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models";

// One writer: the output's extension and the converter's options picking it.
struct ReadBackWriter {
    const char* extension;
    const char* options;
};

const std::vector<ReadBackWriter> kSceneWriters = {
    {"zev", "--form binary"},
    {"zev", "--form ascii"},
    {"zev", "--form encrypted"},
    {"zev", "--file-version ZEV201000 --form binary"},
    {"zev", "--file-version ZEV201000 --form ascii"},
    {"zev", "--file-version ZEV201000 --form encrypted"},
    {"zev", "--file-version ZEV200611"},
};

const std::vector<ReadBackWriter> kSkeletonWriters = {{"bvh", ""}, {"htr", ""}, {"asf", ""}, {"amc", ""}};
const std::vector<ReadBackWriter> kMeshWriters = {{"obj", ""}, {"dxf", ""}};

std::vector<ReadBackWriter> Joined(std::vector<ReadBackWriter> first, const std::vector<ReadBackWriter>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The first line zevimport prints of the file, its status.
std::string StatusOfRead(const test_support::ScratchFolder& scratch, const std::string& file)
{
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, program_test::Quoted(file));
    const std::vector<std::string> lines = Lines(run.out);
    return lines.empty() ? run.err : lines.front();
}

// Converts the input with each writer into its own folder and reads back
// what was written.
void ExpectEachReadsBackUnremarked(const test_support::ScratchFolder& scratch, const std::string& input,
                                   const std::vector<ReadBackWriter>& writers)
{
    for (size_t i = 0; i < writers.size(); ++i) {
        const ReadBackWriter& writer = writers[i];
        const std::string output = "out" + std::to_string(i) + "/written." + writer.extension;
        SCOPED_TRACE(input + " -> " + output + " " + writer.options);
        const ProgramRun run = program_test::RunProgram(
            scratch.Path(), ZEVCONVERT_BINARY,
            std::string("--mkdir ") + writer.options + " " + program_test::Quoted(input) + " " + output);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(StatusOfRead(scratch, output), "status 0 imported");
    }
}

TEST(ZevconvertWrittenReadsBack, RealSkeletonFilesThroughEveryWriterOfSkeletons)
{
    for (const char* name : {"walk1.bvh", "cmu_12_01_walk.bvh"}) {
        test_support::ScratchFolder scratch;
        const std::string bvh = (kRealModels / "bvh" / name).string();
        ExpectEachReadsBackUnremarked(scratch, bvh, Joined(kSceneWriters, kSkeletonWriters));

        // The same motion as the HTR writer gives it, through every writer again.
        const ProgramRun htr = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                                        program_test::Quoted(bvh) + " motion.htr");
        ASSERT_EQ(htr.exitCode, 0) << htr.err;
        ExpectEachReadsBackUnremarked(scratch, "motion.htr", Joined(kSceneWriters, kSkeletonWriters));
    }
}

TEST(ZevconvertWrittenReadsBack, RealMeshFilesThroughEveryWriterOfMeshes)
{
    for (const char* name : {"spider.obj", "cornell_box.obj", "map-bump.obj"}) {
        test_support::ScratchFolder scratch;
        ExpectEachReadsBackUnremarked(scratch, (kRealModels / "obj" / name).string(), Joined(kSceneWriters, kMeshWriters));
    }
}

} // namespace
