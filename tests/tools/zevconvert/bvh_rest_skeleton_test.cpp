// A BVH file written from a BVH file, directly or through a ZEV file, has
// the rest skeleton of its source: every joint's OFFSET (the root's too,
// whose position channels stand in for it in the frames) and its channel
// count, position channels only where the source has them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"

namespace bvh_rest_skeleton_test {
namespace {

using program_test::ProgramRun;

const std::filesystem::path kRealModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models";

// A joint of the hierarchy as the file gives it; end sites are named "End".
struct RestJoint {
    std::string name;
    double offset[3] = {0, 0, 0};
    int channels = 0;
};

std::vector<RestJoint> RestSkeleton(const std::string& text)
{
    std::vector<RestJoint> joints;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "MOTION")
            break;
        if (word == "ROOT" || word == "JOINT") {
            joints.push_back({});
            words >> joints.back().name;
        } else if (word == "End") {
            joints.push_back({"End"});
        } else if (word == "OFFSET" && !joints.empty()) {
            words >> joints.back().offset[0] >> joints.back().offset[1] >> joints.back().offset[2];
        } else if (word == "CHANNELS" && !joints.empty()) {
            words >> joints.back().channels;
        }
    }
    return joints;
}

void ExpectSameRestSkeleton(const std::vector<RestJoint>& source, const std::vector<RestJoint>& written)
{
    ASSERT_EQ(source.size(), written.size());
    for (size_t i = 0; i < source.size(); ++i) {
        SCOPED_TRACE(source[i].name);
        EXPECT_EQ(written[i].name, source[i].name);
        EXPECT_EQ(written[i].channels, source[i].channels);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(written[i].offset[axis], source[i].offset[axis], 1e-5) << axis;
    }
}

TEST(ZevconvertBvhRestSkeleton, AWrittenBvhFileHasTheOffsetsAndChannelsOfItsSource)
{
    for (const char* name : {"walk1.bvh", "cmu_12_01_walk.bvh"}) {
        SCOPED_TRACE(name);
        test_support::ScratchFolder scratch;
        const std::string source = test_support::ReadFileBytes(kRealModels / "bvh" / name);
        program_test::WriteBytes(scratch / "source.bvh", source);
        const std::vector<RestJoint> rest = RestSkeleton(source);
        ASSERT_GT(rest.size(), 2u);
        for (const char* via : {"", "zev"}) {
            SCOPED_TRACE(std::string("through ") + (*via ? via : "nothing"));
            std::string input = "source.bvh";
            if (*via) {
                const ProgramRun zev = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "source.bvh via.zev");
                ASSERT_EQ(zev.exitCode, 0) << zev.err;
                input = "via.zev";
            }
            const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, input + " written.bvh");
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::string written = test_support::ReadFileBytes(scratch / "written.bvh");
            ExpectSameRestSkeleton(rest, RestSkeleton(written));
            // And it reads back with nothing said.
            const ProgramRun read = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "written.bvh");
            EXPECT_EQ(program_test::FirstLine(read.out), "status 0 imported");
        }
    }
}

} // namespace
} // namespace bvh_rest_skeleton_test
