// Every joint of a skeleton written by a skeleton writer (BVH, HTR, ASF)
// reads back as a joint of its name: a leaf joint that does not move is
// not taken for the end site of the joint above it. What a reader adds of
// its own (an end site "<joint>_End", an ASF "<joint>Dummy" between a joint
// and children its bone does not reach) is all the file holds beside them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"
#include "tests/tools/program_run.h"
#include "tests/tools/scene_files.h"

namespace skeleton_joints_test {
namespace {

using program_test::Lines;
using program_test::ProgramRun;

const std::filesystem::path kRealModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models";

struct DumpedJoint {
    std::string name;
    std::string parent;
    std::vector<std::string> children;
};

// The skeleton nodes of zevimport's dump, in order, with their parents.
std::vector<DumpedJoint> DumpedJoints(const std::string& dump)
{
    std::vector<DumpedJoint> joints;
    std::vector<std::string> path;
    std::map<std::string, size_t> index;
    for (const std::string& line : Lines(dump)) {
        if (line.rfind("node ", 0) != 0)
            continue;
        const int depth = std::stoi(line.substr(5));
        const size_t open = line.find('"');
        const size_t close = line.rfind("\" attribute ");
        const std::string name = line.substr(open + 1, close - open - 1);
        path.resize(static_cast<size_t>(depth));
        const std::string parent = path.empty() ? "" : path.back();
        path.push_back(name);
        if (line.compare(close, 14, "\" attribute 3 ") != 0)
            continue;
        if (index.count(parent))
            joints[index[parent]].children.push_back(name);
        index[name] = joints.size();
        joints.push_back({name, parent, {}});
    }
    return joints;
}

// The names the converter said it wrote otherwise ("renamed 1 joint:
// "joint1" as "root"").
std::map<std::string, std::string> SaidRenamings(const std::string& err)
{
    std::map<std::string, std::string> renamed;
    for (const std::string& line : Lines(err)) {
        const size_t at = line.find(": renamed ");
        if (at == std::string::npos)
            continue;
        std::string list = line.substr(line.find(": ", at + 10) + 2);
        for (size_t open = list.find('"'); open != std::string::npos;) {
            const size_t close = list.find('"', open + 1);
            const size_t next = list.find('"', list.find(" as ", close) + 4);
            const size_t end = list.find('"', next + 1);
            renamed[list.substr(open + 1, close - open - 1)] = list.substr(next + 1, end - next - 1);
            open = list.find('"', end + 1);
        }
    }
    return renamed;
}

// Each joint of the source read back from the written file, and nothing
// beside them but what the format's reader adds of its own.
void ExpectEveryJointReadsBack(const std::filesystem::path& folder, const std::string& source,
                               const std::string& extension)
{
    SCOPED_TRACE(source + " -> out." + extension);
    const ProgramRun before = program_test::RunProgram(folder, ZEVIMPORT_BINARY, "--dump " + source);
    ASSERT_EQ(before.exitCode, 0) << before.err;
    const ProgramRun run = program_test::RunProgram(folder, ZEVCONVERT_BINARY, source + " out." + extension);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProgramRun after = program_test::RunProgram(folder, ZEVIMPORT_BINARY, "--dump out." + extension);
    ASSERT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(program_test::FirstLine(after.out), "status 0 imported");
    const std::map<std::string, std::string> renamed = SaidRenamings(run.err);
    std::map<std::string, int> expected;
    for (const DumpedJoint& joint : DumpedJoints(before.out)) {
        const auto written = renamed.find(joint.name);
        ++expected[written == renamed.end() ? joint.name : written->second];
    }
    std::map<std::string, int> read;
    for (const DumpedJoint& joint : DumpedJoints(after.out)) {
        const bool endSite = joint.children.empty() && joint.name == joint.parent + "_End";
        const bool dummy = joint.children.size() == 1 && joint.name == joint.children[0] + "Dummy";
        if (!expected.count(joint.name) && (endSite || dummy))
            continue;
        ++read[joint.name];
    }
    EXPECT_EQ(read, expected);
}

const char* const kSkeletonFormats[] = {"bvh", "htr", "asf"};

TEST(ZevconvertSkeletonJoints, EveryJointOfARealFileReadsBackAsAJoint)
{
    // skin_2_influence.dae: joint5, the last joint, holds no motion.
    test_support::ScratchFolder scratch;
    std::filesystem::copy_file(kRealModels / "dae/skin_2_influence.dae", scratch / "skin.dae");
    for (const char* extension : kSkeletonFormats)
        ExpectEveryJointReadsBack(scratch.Path(), "skin.dae", extension);
}

TEST(ZevconvertSkeletonJoints, ALeafJointNamedLikeAnEndSiteStaysAJoint)
{
    // "tip_End" is no end site of "hand": a joint of its own name, still.
    test_support::ScratchFolder scratch;
    program_test::WriteScene(scratch / "arm.zev", "ZEV binary (*.zev)", [](ZevScene& scene) {
        ZevNode* parent = scene.GetRootNode();
        double offset = 0.0;
        for (const char* name : {"shoulder", "elbow", "hand", "tip_End"}) {
            ZevSkeleton* joint = ZevSkeleton::Create(&scene, "");
            joint->SetSkeletonType(parent == scene.GetRootNode() ? ZevSkeleton::eRoot : ZevSkeleton::eLimbNode);
            ZevNode* node = ZevNode::Create(&scene, name);
            node->SetNodeAttribute(joint);
            node->LclTranslation.Set(ZevDouble3(offset, 10.0, 0.0));
            parent->AddChild(node);
            parent = node;
            offset = 1.0;
        }
    });
    for (const char* extension : kSkeletonFormats)
        ExpectEveryJointReadsBack(scratch.Path(), "arm.zev", extension);
}

} // namespace
} // namespace skeleton_joints_test
