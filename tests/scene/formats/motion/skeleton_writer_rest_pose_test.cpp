// Skeleton writers that read a joint's rest pose from its properties (BVH
// offsets of joints written without position channels, HTR base
// positions) write where the take holds each still channel, from a ZEV
// file whose still channels are single keys beside properties that say
// otherwise.
#include "tests/scene/formats/motion/bvh_reference_positions.h"
#include "tests/scene/formats/motion/motion_scene_files.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace skeleton_writer_rest_pose_test {
namespace {

using namespace bvh_reference;

class SkeletonWriterRestPose : public ::testing::Test {
protected:
    void SetUp() override
    {
        zev = BvhSourcePath({"held zev", "", &NearConstantBvh, true}, scratch.Path());
        ASSERT_NE(zev.substr(zev.size() - 4), ".bvh") << "the ZEV file was not made";
    }

    test_support::ScratchFolder scratch;
    std::string zev;
};

TEST_F(SkeletonWriterRestPose, BvhJointsWithoutPositionChannelsStandAtTheirHeldTranslation)
{
    const FkMotion motion = ParseBvh(NearConstantBvh());
    double band = 0.0;
    {
        MotionScene original;
        ASSERT_TRUE(original.Load(zev)) << original.message;
        std::string where;
        band = WorstBvhDeviation(motion, original, nullptr, "as read", where);
        ASSERT_LT(band, 0.05) << where;
    }
    const std::string bvh = (scratch / "rotations.bvh").string();
    {
        MotionScene original;
        ASSERT_TRUE(original.Load(zev)) << original.message;
        original.settings->SetBoolProp("Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation", false);
        ASSERT_TRUE(original.Save(bvh)) << original.message;
    }
    ASSERT_NE(ReadText(bvh).find("CHANNELS 3"), std::string::npos);
    MotionScene back;
    ASSERT_TRUE(back.Load(bvh)) << back.message;
    std::string where;
    EXPECT_LE(WorstBvhDeviation(motion, back, nullptr, "rotations only", where), band + 0.01) << where;
}

// The root's base position is where the take holds its height and depth
// (its X moves: the frames carry it from the property's 0).
TEST_F(SkeletonWriterRestPose, HtrBasePositionsAreTheHeldTranslations)
{
    const std::string htr = (scratch / "held.htr").string();
    {
        MotionScene original;
        ASSERT_TRUE(original.Load(zev)) << original.message;
        ASSERT_TRUE(original.Save(htr)) << original.message;
    }
    std::istringstream lines(ReadText(htr));
    bool inBase = false;
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[", 0) == 0)
            inBase = line.rfind("[BasePosition]", 0) == 0;
        std::istringstream words(line);
        std::string name;
        double x = 0.0, y = 0.0, z = 0.0;
        if (!inBase || !(words >> name >> x >> y >> z) || name != "Hips")
            continue;
        found = true;
        EXPECT_NEAR(x, 0.0, 1e-3) << line;
        EXPECT_NEAR(y, 955.4, 0.1) << line;
        EXPECT_NEAR(z, -163.9, 1e-3) << line;
    }
    EXPECT_TRUE(found);
    MotionScene back;
    ASSERT_TRUE(back.Load(htr)) << back.message;
    std::string where;
    EXPECT_LE(WorstBvhDeviation(ParseBvh(NearConstantBvh()), back, nullptr, "htr", where), 0.05) << where;
}

} // namespace
} // namespace skeleton_writer_rest_pose_test
