// BVH files written as ASF + AMC and as HTR and read back: every joint and
// end site at every frame where the BVH text itself puts it; a scene whose
// motion lives in a clip written as BVH and HTR.
#include "tests/scene/formats/motion/bvh_reference_positions.h"
#include "tests/scene/formats/motion/motion_scene_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/written_collada_check.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/motion/zev_motion_export_range.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace skeleton_round_trip_test {
namespace {

using namespace bvh_reference;

class SkeletonRoundTrip : public ::testing::Test {
protected:
    std::string SourcePath(const BvhSource& source) { return BvhSourcePath(source, scratch.Path()); }

    // The reader keeps the BVH text only within the toolkit's constant-key
    // band (its curves are reduced on import), so a file written from it
    // and read again is held to twice what the reader itself moves a
    // joint, plus the written text's rounding.
    double ToleranceOf(const std::string& bvh, const FkMotion& motion, const std::string& what)
    {
        MotionScene original;
        EXPECT_TRUE(original.Load(bvh)) << what << ": " << original.message;
        std::string where;
        const double reader = WorstBvhDeviation(motion, original, nullptr, what + " as read", where);
        EXPECT_LT(reader, 0.05) << where;
        return 2.0 * reader + 2e-3;
    }

    void ExpectBvhPositions(const FkMotion& motion, MotionScene& back, const char* rootName, double tolerance,
                            const std::string& what)
    {
        std::string where;
        const double worst = WorstBvhDeviation(motion, back, rootName, what, where);
        EXPECT_LE(worst, tolerance) << where;
        RecordProperty(what + " worst", std::to_string(worst));
    }

    test_support::ScratchFolder scratch;
};

// One conversion run writes the motion alone: its skeleton goes beside it,
// and the motion alone reads back whole.
TEST_F(SkeletonRoundTrip, AmcWrittenAloneComesBackWithItsSkeletonAtEveryFrame)
{
    for (const BvhSource& source : BvhSources()) {
        const std::string bvh = SourcePath(source);
        const FkMotion motion = ParseBvh(ReadText(bvh));
        ASSERT_GT(motion.frames, 1) << source.what;
        const double tolerance = ToleranceOf(bvh, motion, source.what);
        const std::string amc = (scratch / (std::string(source.what) + ".amc")).string();
        {
            MotionScene original;
            ASSERT_TRUE(original.Load(bvh)) << source.what << ": " << original.message;
            ASSERT_TRUE(original.Save(amc)) << source.what << ": " << original.message;
        }
        const std::string asf = (scratch / (std::string(source.what) + ".asf")).string();
        ASSERT_TRUE(std::filesystem::exists(asf)) << source.what;
        {
            MotionScene back;
            ASSERT_TRUE(back.Load(amc)) << source.what << ": " << back.message;
            ExpectBvhPositions(motion, back, "root", tolerance, std::string(source.what) + " amc alone");
        }
        // The skeleton file, then the motion file, into one scene.
        MotionScene both;
        ASSERT_TRUE(both.Load(asf)) << source.what << ": " << both.message;
        ASSERT_TRUE(both.Load(amc)) << source.what << ": " << both.message;
        ExpectBvhPositions(motion, both, "root", tolerance, std::string(source.what) + " asf then amc");
    }
}

// The skeleton written on its own holds each bone's direction and length,
// the ones the motion written alone puts beside it.
TEST_F(SkeletonRoundTrip, AsfHoldsTheBonesTheMotionIsWrittenAgainst)
{
    const std::string bvh = ModelFile("bvh/walk1.bvh");
    const std::string asf = (scratch / "walk1.asf").string();
    const std::string amc = (scratch / "pair.amc").string();
    {
        MotionScene original;
        ASSERT_TRUE(original.Load(bvh)) << original.message;
        ASSERT_TRUE(original.Save(asf)) << original.message;
    }
    {
        MotionScene original;
        ASSERT_TRUE(original.Load(bvh)) << original.message;
        ASSERT_TRUE(original.Save(amc)) << original.message;
    }
    const std::string text = ReadText(asf);
    EXPECT_EQ(text, ReadText((scratch / "pair.asf").string()));
    int bones = 0;
    int zeroLength = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        double value = 0.0;
        if (words >> key && key == "length" && words >> value) {
            ++bones;
            zeroLength += value == 0.0;
        }
    }
    EXPECT_GT(bones, 40);
    EXPECT_EQ(zeroLength, 0);
    // The skeleton alone: every joint and end site where the BVH puts it at
    // rest: rotations 0, each joint at its offset (a joint with position
    // channels where the first frame puts it), the root at the origin.
    for (const BvhSource& source : BvhSources()) {
        const std::string alone = (scratch / (std::string(source.what) + "_alone.asf")).string();
        FkMotion rest = ParseBvh(ReadText(SourcePath(source)));
        const std::vector<double> first = rest.values.front();
        rest.frames = 1;
        rest.values.assign(1, std::vector<double>(first.size(), 0.0));
        for (const FkJoint& joint : rest.joints) {
            for (size_t c = 0; c < joint.channels.size(); ++c) {
                if (joint.parent >= 0 && joint.channels[c].find("position") != std::string::npos)
                    rest.values[0][joint.firstChannel + c] = first[joint.firstChannel + c];
            }
        }
        {
            MotionScene original;
            ASSERT_TRUE(original.Load(SourcePath(source))) << original.message;
            ASSERT_TRUE(original.Save(alone)) << original.message;
        }
        MotionScene back;
        ASSERT_TRUE(back.Load(alone)) << back.message;
        const std::vector<std::array<double, 3>> expected = FkPositions(rest, 0);
        for (size_t i = 0; i < rest.joints.size(); ++i) {
            const std::string name = rest.joints[i].parent < 0 ? "root" : rest.joints[i].name;
            ZevNode* node = back.scene->FindNodeByName(name.c_str());
            ASSERT_NE(node, nullptr) << source.what << " " << name;
            const ZevVector4 got = node->EvaluateGlobalTransform(ZevTime(0)).GetTranslation();
            for (int axis = 0; axis < 3; ++axis)
                ASSERT_NEAR(got[axis], expected[i][axis], 2e-3) << source.what << " " << name << " axis " << axis;
        }
    }
}

// Each bone of an ASF text and whether its dof line holds a translation.
std::map<std::string, bool> AsfTranslatingBones(const std::string& text)
{
    std::map<std::string, bool> bones;
    std::istringstream lines(text);
    std::string name;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "name") {
            words >> name;
            bones[name] = false;
        } else if (key == "dof" && !name.empty()) {
            for (std::string dof; words >> dof;)
                bones[name] = bones[name] || dof[0] == 't';
        } else if (key == "end") {
            name.clear();
        }
    }
    return bones;
}

// The joints below the root whose position channels change over the frames.
std::set<std::string> MovingBvhJoints(const FkMotion& motion)
{
    std::set<std::string> moving;
    for (const FkJoint& joint : motion.joints) {
        for (size_t c = 0; c < joint.channels.size() && joint.parent >= 0; ++c) {
            if (joint.channels[c].find("position") == std::string::npos)
                continue;
            for (const std::vector<double>& frame : motion.values) {
                if (frame[joint.firstChannel + c] != motion.values.front()[joint.firstChannel + c])
                    moving.insert(joint.name);
            }
        }
    }
    return moving;
}

// Translation dofs only on the joints whose translation moves: the motion
// carries no "0 0 0" for the others, and still comes back where the BVH
// puts every joint. Through COLLADA every joint's transform is baked into
// keys of one value (up to their single-precision rounding): still joints
// all the same.
TEST_F(SkeletonRoundTrip, AsfDeclaresTranslationOnlyWhereAJointMoves)
{
    for (const BvhSource& source : BvhSources()) {
        const std::string bvh = SourcePath(source);
        const FkMotion motion = ParseBvh(ReadText(bvh));
        const double tolerance = ToleranceOf(bvh, motion, source.what);
        for (const char* between : {"", "dae"}) {
            const std::string what = std::string(source.what) + (*between ? " through " : "") + between;
            std::string from = bvh;
            if (*between) {
                from = (scratch / (std::string(source.what) + "." + between)).string();
                MotionScene original;
                ASSERT_TRUE(original.Load(bvh)) << what << ": " << original.message;
                ASSERT_TRUE(original.Save(from)) << what << ": " << original.message;
                EXPECT_EQ(test_support::WrittenColladaProblems(from), "");
            }
            const std::string stem = (scratch / (std::string(source.what) + "_dofs" + between)).string();
            {
                MotionScene written;
                ASSERT_TRUE(written.Load(from)) << what << ": " << written.message;
                ASSERT_TRUE(written.Save(stem + ".amc")) << what << ": " << written.message;
            }
            const std::map<std::string, bool> bones = AsfTranslatingBones(ReadText(stem + ".asf"));
            ASSERT_GT(bones.size(), 4u) << what;
            std::set<std::string> translating;
            for (const auto& [name, translates] : bones) {
                if (translates)
                    translating.insert(name);
            }
            EXPECT_EQ(translating, MovingBvhJoints(motion)) << what;
            MotionScene back;
            ASSERT_TRUE(back.Load(stem + ".amc")) << what << ": " << back.message;
            ExpectBvhPositions(motion, back, "root", tolerance, what + " amc with fewer dofs");
        }
    }
}

TEST_F(SkeletonRoundTrip, AmcAloneWithoutItsSkeletonSaysWhatIsMissing)
{
    const std::string amc = (scratch / "lonely.amc").string();
    std::ofstream(amc) << ":FULLY-SPECIFIED\n:DEGREES\n1\nroot 0 0 0 0 0 0\n";
    MotionScene back;
    EXPECT_FALSE(back.Load(amc));
    EXPECT_NE(back.message.find("lonely.asf"), std::string::npos) << back.message;
}

TEST_F(SkeletonRoundTrip, HtrKeepsJointsAndEndSitesAtEveryFrame)
{
    for (const BvhSource& source : BvhSources()) {
        const std::string bvh = SourcePath(source);
        const FkMotion motion = ParseBvh(ReadText(bvh));
        const double tolerance = ToleranceOf(bvh, motion, source.what);
        const std::string htr = (scratch / (std::string(source.what) + ".htr")).string();
        {
            MotionScene original;
            ASSERT_TRUE(original.Load(bvh)) << source.what << ": " << original.message;
            ASSERT_TRUE(original.Save(htr)) << source.what << ": " << original.message;
        }
        MotionScene back;
        ASSERT_TRUE(back.Load(htr)) << source.what << ": " << back.message;
        ExpectBvhPositions(motion, back, nullptr, tolerance, std::string(source.what) + " htr");
    }
}

// A skeleton read from AMC or HTR keeps its offsets in rotation offsets
// and pre-rotations; written as BVH again it comes back where the first
// BVH put it.
TEST_F(SkeletonRoundTrip, SkeletonsReadFromAmcOrHtrWriteBackAsBvh)
{
    for (const BvhSource& source : BvhSources()) {
        const std::string bvh = SourcePath(source);
        const FkMotion motion = ParseBvh(ReadText(bvh));
        const double tolerance = ToleranceOf(bvh, motion, source.what);
        for (const char* middle : {"amc", "htr"}) {
            const std::string what = std::string(source.what) + " " + middle + " then bvh";
            const std::string first = (scratch / (std::string(source.what) + "." + middle)).string();
            const std::string again = (scratch / (std::string(source.what) + "_" + middle + ".bvh")).string();
            {
                MotionScene original;
                ASSERT_TRUE(original.Load(bvh)) << what << ": " << original.message;
                ASSERT_TRUE(original.Save(first)) << what << ": " << original.message;
            }
            {
                MotionScene between;
                ASSERT_TRUE(between.Load(first)) << what << ": " << between.message;
                ASSERT_TRUE(between.Save(again)) << what << ": " << between.message;
            }
            MotionScene back;
            ASSERT_TRUE(back.Load(again)) << what << ": " << back.message;
            ExpectBvhPositions(motion, back, std::string(middle) == "amc" ? "root" : nullptr, 2.0 * tolerance, what);
        }
    }
}

// A still skeleton is one frame of motion: its pose comes back, its last
// joint a joint of its own.
TEST_F(SkeletonRoundTrip, OneFrameMotionKeepsItsPose)
{
    const std::string amc = (scratch / "still.amc").string();
    MotionScene original;
    ASSERT_TRUE(original.Load(ModelFile("dae/skin_2_influence.dae"))) << original.message;
    {
        MotionScene writer;
        ASSERT_TRUE(writer.Load(ModelFile("dae/skin_2_influence.dae"))) << writer.message;
        ASSERT_TRUE(writer.Save(amc)) << writer.message;
    }
    MotionScene back;
    ASSERT_TRUE(back.Load(amc)) << back.message;
    const std::pair<const char*, const char*> joints[] = {
        {"joint1", "root"}, {"joint2", "joint2"}, {"joint3", "joint3"}, {"joint4", "joint4"}, {"joint5", "joint5"}};
    for (const auto& [name, written] : joints) {
        ZevNode* before = original.scene->FindNodeByName(name);
        ZevNode* after = back.scene->FindNodeByName(written);
        ASSERT_TRUE(before && after) << name;
        const ZevVector4 a = before->EvaluateGlobalTransform(ZevTime(0)).GetTranslation();
        const ZevVector4 b = after->EvaluateGlobalTransform(ZevTime(0)).GetTranslation();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(b[axis], a[axis], 1e-3) << name << " axis " << axis;
    }
}

// The clips of the file hold the motion; its default take holds none.
TEST_F(SkeletonRoundTrip, ClipAnimatedSceneWritesTheClipsFrames)
{
    for (const char* extension : {"bvh", "htr"}) {
        const std::string out = (scratch / (std::string("clips.") + extension)).string();
        {
            MotionScene original;
            ASSERT_TRUE(original.Load(ModelFile("dae/library_animation_clips.dae"))) << original.message;
            ASSERT_TRUE(original.Save(out)) << extension << ": " << original.message;
        }
        const std::string text = ReadText(out);
        const std::string key = std::string(extension) == "bvh" ? "Frames:" : "NumFrames";
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << extension;
        const int frames = std::stoi(text.substr(at + key.size()));
        EXPECT_GT(frames, 1) << extension;
        // Read back, the bending bone moves between the first and last frame.
        MotionScene back;
        ASSERT_TRUE(back.Load(out)) << extension << ": " << back.message;
        ZevNode* bone = back.scene->FindNodeByName("Bone.001");
        ASSERT_NE(bone, nullptr) << extension;
        const ZevTakeInfo* take = back.scene->GetTakeInfo(back.scene->ActiveAnimStackName.Get());
        ASSERT_NE(take, nullptr) << extension;
        const ZevAffineMatrix first = bone->EvaluateGlobalTransform(take->mLocalTimeSpan.GetStart());
        const ZevAffineMatrix last = bone->EvaluateGlobalTransform(take->mLocalTimeSpan.GetStop());
        double moved = 0.0;
        for (int row = 0; row < 3; ++row)
            moved = std::max(moved, (first.GetRow(row) - last.GetRow(row)).Length());
        EXPECT_GT(moved, 0.1) << extension;
    }
}

// The current take holds nothing and two others hold motion: no file,
// and the refusal names both.
TEST_F(SkeletonRoundTrip, ClipsWithoutAChoiceAreRefusedByName)
{
    for (const char* extension : {"bvh", "htr", "asf", "amc"}) {
        const std::string out = (scratch / (std::string("unchosen.") + extension)).string();
        MotionScene original;
        ASSERT_TRUE(original.Load(ModelFile("dae/library_animation_clips.dae"))) << original.message;
        ZevAnimStack* still = nullptr;
        for (int i = 0; i < original.scene->GetSrcObjectCount<ZevAnimStack>(); ++i) {
            ZevAnimStack* stack = original.scene->GetSrcObject<ZevAnimStack>(i);
            if (std::string(stack->GetName()) == "Take 001")
                still = stack;
        }
        ASSERT_NE(still, nullptr);
        original.scene->SetCurrentAnimationStack(still);
        original.scene->ActiveAnimStackName.Set(ZevString("Take 001"));
        EXPECT_FALSE(original.Save(out)) << extension;
        EXPECT_NE(original.message.find("\"bend\""), std::string::npos) << extension << ": " << original.message;
        EXPECT_NE(original.message.find("\"turn\""), std::string::npos) << extension << ": " << original.message;
        EXPECT_FALSE(std::filesystem::exists(out)) << extension;
        EXPECT_FALSE(std::filesystem::exists(scratch / "unchosen.asf")) << extension;
    }
}

} // namespace
} // namespace skeleton_round_trip_test
