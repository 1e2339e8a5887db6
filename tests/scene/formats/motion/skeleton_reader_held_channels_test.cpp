// A channel that wanders within the skeleton readers' constant-key
// tolerance is kept as a curve of one key, and its value goes on the
// property and the curve node's channel too, as a channel that never moves
// puts its value there: BVH, HTR and AMC files alike.
#include "tests/scene/formats/motion/bvh_reference_positions.h"
#include "tests/scene/formats/motion/motion_scene_files.h"
#include "tests/support/scratch_folder.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace skeleton_reader_held_channels_test {
namespace {

using namespace bvh_reference;

ZevAnimCurveNode* TranslationCurves(MotionScene& scene, ZevNode* node)
{
    return node ? node->LclTranslation.GetCurveNode(scene.Layer(), false) : nullptr;
}

// The root's height wandering as it does in the BVH text, on a curve of a
// key per frame: a scene made by a program, which the HTR and AMC writers
// write as it moves.
void WanderTheRootHeight(MotionScene& scene)
{
    ZevNode* hips = scene.scene->FindNodeByName("Hips");
    ZevAnimCurveNode* curves = TranslationCurves(scene, hips);
    ASSERT_NE(curves, nullptr);
    ZevAnimCurve* height = curves->GetCurve(1);
    ASSERT_NE(height, nullptr);
    height->KeyModifyBegin();
    height->KeyClear();
    for (int f = 0; f < 30; ++f) {
        ZevTime time;
        time.SetSeconds(f * 0.0333333);
        const int key = height->KeyAdd(time);
        height->KeySetValue(key, static_cast<float>(95.54 + 0.006 * std::sin(0.7 * f)));
        height->KeySetInterpolation(key, KFCurveKeyFlag::Linear);
    }
    height->KeyModifyEnd();
    hips->LclTranslation.Set(ZevDouble3(0.0, 0.0, -16.39));
}

TEST(SkeletonReaderHeldChannels, AWanderingChannelKeptAsOneKeyPutsItsValueOnTheProperty)
{
    test_support::ScratchFolder scratch;
    const std::string bvh = (scratch / "near.bvh").string();
    std::ofstream(bvh, std::ios::binary) << NearConstantBvh();
    for (const char* format : {"bvh", "htr", "amc"}) {
        SCOPED_TRACE(format);
        std::string path = bvh;
        if (std::string(format) != "bvh") {
            path = (scratch / (std::string("near.") + format)).string();
            MotionScene made;
            ASSERT_TRUE(made.Load(bvh)) << made.message;
            WanderTheRootHeight(made);
            ASSERT_TRUE(made.Save(path)) << made.message;
        }
        MotionScene read;
        ASSERT_TRUE(read.Load(path)) << read.message;
        ZevNode* root = read.scene->FindNodeByName(std::string(format) == "amc" ? "root" : "Hips");
        ASSERT_NE(root, nullptr);
        ZevAnimCurveNode* curves = TranslationCurves(read, root);
        ASSERT_NE(curves, nullptr);
        ZevAnimCurve* height = curves->GetCurve(1);
        ASSERT_NE(height, nullptr);
        ASSERT_EQ(height->KeyGetCount(), 1) << "not the case of one key left";
        const double held = height->KeyGetValue(0);
        EXPECT_NEAR(held, 95.54, 0.01);
        EXPECT_EQ(root->LclTranslation.Get()[1], held);
        EXPECT_EQ(static_cast<double>(curves->GetChannelValue(1, 0.0f)), held);
        EXPECT_EQ(static_cast<double>(height->GetValue()), held);
    }
}

} // namespace
} // namespace skeleton_reader_held_channels_test
