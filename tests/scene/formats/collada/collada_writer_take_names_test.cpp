// The take the COLLADA writer writes reads back under its name: one named
// otherwise than the reader names a document's take ("Take 001") goes in an
// "animation_clip" of its name, one so named or unnamed in none. The only
// take that holds animation is the one written, whichever the scene plays.

#include "collada_writer_test_support.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The stack and its one layer.
ZevAnimLayer* ColladaTakeOf(ZevScene* scene, const char* name)
{
    ZevAnimStack* stack = ZevAnimStack::Create(scene, name);
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
    stack->ConnectMember(layer);
    return layer;
}

// X from 0 at 0 s to 10 at 1 s.
void ColladaMoveAlongX(ZevNode* node, ZevAnimLayer* layer)
{
    node->LclTranslation.GetCurveNode(layer, true);
    ZevAnimCurve* curve = node->LclTranslation.GetCurve(layer, node->LclTranslation.GetName(), "X", true);
    curve->KeyModifyBegin();
    for (int k = 0; k < 2; ++k) {
        ZevTime time;
        time.SetSeconds(k);
        const int index = curve->KeyAdd(time);
        curve->KeySetValue(index, 10.0f * static_cast<float>(k));
        curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
    }
    curve->KeyModifyEnd();
}

int ColladaChildCount(const xmlNode* parent, const char* name)
{
    int count = 0;
    for (xmlNode* child = ColladaSupport::FindChildElement(parent, name); child;
         child = ColladaSupport::FindChildElement(parent, name, child))
        ++count;
    return count;
}

struct TakeCase {
    const char* what;
    const char* take;
    bool otherTakePlayed; // an empty take is the scene's current one
    bool clip;
    const char* readBack; // the stack the motion reads back in
};

class ColladaWriterTakeNames : public ColladaWriterTest {
protected:
    void ExpectReadBack(const TakeCase& c, bool singleMatrix)
    {
        scene = ZevScene::Create(manager, "");
        if (c.otherTakePlayed) {
            ColladaTakeOf(scene, "still");
            scene->SetCurrentAnimationStack(ColladaStackNamed(scene, "still"));
            scene->ActiveAnimStackName.Set(ZevString("still"));
        }
        ZevAnimLayer* layer = ColladaTakeOf(scene, c.take);
        if (!c.otherTakePlayed) {
            scene->SetCurrentAnimationStack(ColladaStackNamed(scene, c.take));
            scene->ActiveAnimStackName.Set(ZevString(c.take));
        }
        ColladaMoveAlongX(SceneNode("box"), layer);
        SetOptions(false, singleMatrix);
        ASSERT_NE(Export(), nullptr);
        EXPECT_TRUE(writeResult);

        // One clip of every animation written, or none.
        const xmlNode* animations = ColladaSupport::FindChildElement(written, "library_animations");
        ASSERT_NE(animations, nullptr);
        const xmlNode* clips = ColladaSupport::FindChildElement(written, "library_animation_clips");
        EXPECT_EQ(clips != nullptr, c.clip);
        if (clips) {
            ASSERT_EQ(ColladaChildCount(clips, "animation_clip"), 1);
            const xmlNode* clip = ColladaSupport::FindChildElement(clips, "animation_clip");
            EXPECT_EQ(ColladaChildCount(clip, "instance_animation"), ColladaChildCount(animations, "animation"));
        }

        scene = ZevScene::Create(manager, "");
        ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
        ZevAnimStack* stack = ColladaStackNamed(scene, c.readBack);
        ASSERT_NE(stack, nullptr);
        auto* readLayer =
            static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0));
        ZevNode* box = FindNode("box");
        ASSERT_NE(box, nullptr);
        ZevAnimCurve* x = box->LclTranslation.GetCurve(readLayer, box->LclTranslation.GetName(), "X");
        ASSERT_NE(x, nullptr);
        ZevTime half;
        half.SetSeconds(0.5);
        EXPECT_NEAR(x->Evaluate(half), 5.0, 1e-3);
    }
};

TEST_F(ColladaWriterTakeNames, TheTakeWrittenReadsBackUnderItsName)
{
    const TakeCase cases[] = {
        {"a named take", "walk", false, true, "walk"},
        {"a name of blanks and other letters", "walk 1 \xC3\xA9", false, true, "walk 1 \xC3\xA9"},
        {"the reader's own name", "Take 001", false, false, "Take 001"},
        {"no name", "", false, false, "Take 001"},
        {"another take played", "walk", true, true, "walk"},
    };
    for (const TakeCase& c : cases) {
        for (const bool singleMatrix : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (singleMatrix ? ", one matrix a node" : ", transforms apart"));
            ExpectReadBack(c, singleMatrix);
        }
    }
}

} // namespace

// Two takes that animate only what the format writes no animation of (a
// material's colour): no clip holds an animation and none is written (a
// clip and a library of none are no elements of the format); the box reads
// back where it stood.
TEST_F(ColladaWriterTakeNames, TakesOfNothingTheFormatAnimatesWriteASoundDocument)
{
    for (const bool singleMatrix : {true, false}) {
        scene = ZevScene::Create(manager, "");
        ZevMesh* mesh = MeshNode("box", {3});
        ZevNode* box = mesh->GetNode();
        box->LclTranslation.Set(ZevDouble3(3, 0, 0));
        ZevSurfaceLambert* paint = ZevSurfaceLambert::Create(scene, "paint");
        box->AddMaterial(paint);
        for (const char* take : {"first", "second"}) {
            ZevAnimLayer* layer = ColladaTakeOf(scene, take);
            paint->Diffuse.GetCurveNode(layer, true);
            ZevAnimCurve* curve = paint->Diffuse.GetCurve(layer, paint->Diffuse.GetName(), "X", true);
            curve->KeyModifyBegin();
            for (int k = 0; k < 2; ++k) {
                ZevTime time;
                time.SetSeconds(k);
                curve->KeySetValue(curve->KeyAdd(time), static_cast<float>(k));
            }
            curve->KeyModifyEnd();
        }
        SetOptions(false, singleMatrix);
        ASSERT_NE(Export(), nullptr) << singleMatrix;
        EXPECT_TRUE(writeResult);
        EXPECT_EQ(ColladaSupport::FindChildElement(written, "library_animation_clips"), nullptr) << singleMatrix;
        EXPECT_EQ(ColladaSupport::FindChildElement(written, "library_animations"), nullptr) << singleMatrix;
        scene = ZevScene::Create(manager, "");
        ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
        ASSERT_NE(FindNode("box"), nullptr);
        EXPECT_NEAR(FindNode("box")->EvaluateGlobalTransform().GetTranslation()[0], 3.0, 1e-6) << singleMatrix;
    }
}
