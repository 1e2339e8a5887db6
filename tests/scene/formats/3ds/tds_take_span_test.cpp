// The take a 3DS read makes spans its keyframer tracks as the scene's root
// finds them walking every node and attribute of its subtree.
#include "tds_reader_test_support.h"

#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_time.h"
#include "scene/formats/3ds/tds_light_records.h"
#include "scene/formats/3ds/tds_motion_records.h"
#include "scene/model/zev_take_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

namespace {

// The take's span, and what the root's walk over the take's stack finds
// (the 150-frame default when it finds no keys).
void ExpectTakeSpansTheRootsWalk(ZevScene& scene, const std::string& what)
{
    // An ASSERT here leaves only this helper, so the calling test goes on to its next file or
    // history after such a failure; `what` in the message tells which one it was.
    ZevTakeInfo* take = scene.GetTakeInfo(ZevString("Take 001"));
    ASSERT_NE(take, nullptr) << what;
    ZevAnimStack* stack = nullptr;
    // The loop ends on the first stack of that name, as `!stack` is part of its condition.
    for (int i = 0; i < scene.GetSrcObjectCount<ZevAnimStack>() && !stack; ++i) {
        if (std::string(scene.GetSrcObject<ZevAnimStack>(i)->GetName()) == "Take 001")
            stack = scene.GetSrcObject<ZevAnimStack>(i);
    }
    ASSERT_NE(stack, nullptr) << what;
    ZevTimeSpan walked;
    // A false return, a stop still at minus infinity or a start still at plus infinity each count
    // as a walk without keys. Any one of them puts 0 to 150 frames in place of what was walked.
    if (!scene.GetRootNode()->GetAnimationInterval(walked, stack, 0) ||
        walked.GetStop().Get() == ZevTime::kMinusInfinite || walked.GetStart().Get() == ZevTime::kInfinite) {
        ZevTime start;
        ZevTime stop;
        start.SetTime(0, 0, 0, 0, 0, 6);
        stop.SetTime(0, 0, 0, 150, 0, 6);
        walked.Set(start, stop);
    }
    // Both ends are compared as whole time values with no tolerance, so a span that is off by the
    // smallest unit fails.
    EXPECT_EQ(take->mLocalTimeSpan.GetStart().Get(), walked.GetStart().Get()) << what;
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), walked.GetStop().Get()) << what;
    EXPECT_TRUE(take->mReferenceTimeSpan == walked) << what;
}

TEST(TdsTakeSpan, RealFilesSpanWhatTheRootsWalkFinds)
{
    const std::string models = std::string(TEST_SOURCE_DIR) + "/../../../data/models/3ds/";
    const std::string converter = std::string(TEST_SOURCE_DIR) + "/../../../data/converter/";
    for (const std::string& path : {models + "cube_hierarchy.3ds", models + "cube_with_materials.3ds",
                                    models + "RotatingCube.3DS", models + "test1.3ds",
                                    converter + "lights_cameras_tracks.3ds"}) {
        TdsReadFixture f;
        // A file that cannot be read ends the whole test, so the paths after it in the list are
        // not tried.
        ASSERT_TRUE(f.Read(path)) << path << ": " << f.status.GetErrorText();
        ExpectTakeSpansTheRootsWalk(*f.scene, path);
    }
}

// Fills the first `count` headers, which the caller must have sized; with a count of 0 nothing is
// touched. Each frame is drawn on its own and stored unsigned, so frame -20 is kept as 4294967276
// and counts as before zero only when read back as signed.
void PutTrackKeys(ThreeDsKeyHeader* keys, uint32_t count, std::mt19937& random)
{
    std::uniform_int_distribution<int> frame(-20, 400);
    for (uint32_t k = 0; k < count; ++k)
        keys[k] = ThreeDsKeyHeader{uint32_t(int32_t(frame(random))), 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

// Keyframer histories of random shape: meshes and omni lights, nodes naming
// them or nothing, parents among earlier nodes or none, tracks of random
// keys (out of order, before zero, repeated) or none, and the options that
// leave attributes or the reference node out.
TEST(TdsTakeSpan, RandomKeyframersSpanWhatTheRootsWalkFinds)
{
    // The fixed seed repeats the same draws on every run with the same standard library. Each draw
    // moves the generator on, so adding, removing or reordering one changes every history after
    // it.
    std::mt19937 random(1713);
    for (int history = 0; history < 40; ++history) {
        const std::string what = "history " + std::to_string(history);
        TdsReadFixture f;
        f.Option("Light", random() % 4 != 0);
        f.Option("Mesh", random() % 4 != 0);
        f.Option("ReferenceNode", random() % 2 == 0);
        // At most three meshes are made, m0 to m2, while the nodes below draw from m0 to m3, so a
        // node can name a mesh that is not there.
        const int meshes = int(random() % 4);
        for (int m = 0; m < meshes; ++m)
            f.PutMesh(("m" + std::to_string(m)).c_str(), TdsReadFixture::CubeVertices(), TdsReadFixture::CubeFaces());
        const int lights = int(random() % 3);
        for (int l = 0; l < lights; ++l) {
            ThreeDsLight* light = nullptr;
            ThreeDsInitOmniLight(&light);
            std::strncpy(light->name, ("l" + std::to_string(l)).c_str(), sizeof light->name - 1);
            ThreeDsPutOmniLight(f.database, light);
            ThreeDsReleaseLight(&light);
        }
        std::vector<std::string> nodeNames;
        const int objectNodes = int(random() % 5);
        for (int n = 0; n < objectNodes; ++n) {
            const uint32_t positionKeys = random() % 4;
            const uint32_t rotationKeys = random() % 4;
            const uint32_t scaleKeys = random() % 3;
            ThreeDsObjectMotion* node = nullptr;
            // The key counts given here size the tracks, and the same counts must go to
            // PutTrackKeys below, or it would write past their ends.
            ThreeDsInitObjectMotion(&node, positionKeys, rotationKeys, scaleKeys, 0, 0);
            const std::string name = random() % 4 == 0 ? "none" + std::to_string(n) : "m" + std::to_string(random() % 4);
            std::snprintf(node->name, sizeof node->name, "%s", name.c_str());
            // A node's own name joins the list only at the end of the pass, so the parent comes
            // from nodes made earlier. Names can repeat, though, so a node may still draw a parent
            // called the same as itself.
            if (!nodeNames.empty() && random() % 2 == 0)
                std::snprintf(node->parent, sizeof node->parent, "%s", nodeNames[random() % nodeNames.size()].c_str());
            PutTrackKeys(node->position.keys, positionKeys, random);
            PutTrackKeys(node->rotation.keys, rotationKeys, random);
            // The first component runs from 0 to 3 in halves: a draw of 5 gives 2.5.
            for (uint32_t k = 0; k < rotationKeys; ++k)
                node->rotation.values[k] = ThreeDsRotationValue{float(random() % 7) * 0.5f, 0.0f, 0.0f, 1.0f};
            PutTrackKeys(node->scale.keys, scaleKeys, random);
            ThreeDsPutObjectMotion(f.database, node);
            ThreeDsReleaseObjectMotion(&node);
            nodeNames.push_back(name);
        }
        const int lightNodes = int(random() % 3);
        for (int n = 0; n < lightNodes; ++n) {
            const uint32_t positionKeys = random() % 3;
            const uint32_t colorKeys = random() % 4;
            ThreeDsOmniLightMotion* node = nullptr;
            ThreeDsInitOmniLightMotion(&node, positionKeys, colorKeys);
            // Lights are l0 and l1 at most, so a node that draws l2 has no light to stand for.
            std::strncpy(node->name, ("l" + std::to_string(random() % 3)).c_str(), sizeof node->name - 1);
            PutTrackKeys(node->position.keys, positionKeys, random);
            PutTrackKeys(node->color.keys, colorKeys, random);
            ThreeDsPutOmniLightMotion(f.database, node);
            ThreeDsReleaseOmniLightMotion(&node);
        }
        // Toolkit errors are checked before saving, so a history that was built wrongly is not
        // mistaken for a wrong span.
        ASSERT_FALSE(ThreeDsErrorsPending()) << what << ": " << ThreeDsLastErrorText();
        f.SaveAndRead();
        ExpectTakeSpansTheRootsWalk(*f.scene, what);
    }
}

} // namespace
