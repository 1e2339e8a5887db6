// What the writer saves, read back by the COLLADA reader: names, points and
// transforms, sampled animation, repeat exports and the real files.

#include "collada_writer_test_support.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_skin.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ColladaWriterRoundTrip = ColladaWriterTest;

// Totals for a whole scene. ColladaWriterCount only adds to them, so each count needs a fresh
// instance starting at zero.
struct ColladaWriterCounts {
    int nodes = 0;
    int points = 0;
    int polygons = 0;
    // Clusters summed over each mesh's skins, so a bone that drives two skins counts twice.
    int joints = 0;
};

// Walks depth first and counts the children of the node it is given, not that node itself: called
// on the root, it leaves the root out. Meshes are tallied per node, so one attached to two nodes
// adds its points and polygons twice.
void ColladaWriterCount(ZevNode* node, ColladaWriterCounts& counts)
{
    for (int i = 0; i < node->GetChildCount(); ++i) {
        ZevNode* child = node->GetChild(i);
        ++counts.nodes;
        if (ZevMesh* mesh = child->GetMesh()) {
            counts.points += mesh->GetControlPointsCount();
            counts.polygons += mesh->GetPolygonCount();
            for (int d = 0; d < mesh->GetDeformerCount(ZevDeformer::eSkin); ++d)
                counts.joints += static_cast<ZevSkin*>(mesh->GetDeformer(d, ZevDeformer::eSkin))->GetClusterCount();
        }
        ColladaWriterCount(child, counts);
    }
}

TEST_F(ColladaWriterRoundTrip, NamesPointsAndTransformsComeBack)
{
    ZevMesh* mesh = MeshNode("box", {4, 3});
    ZevNode* box = mesh->GetNode();
    box->LclTranslation.Set(ZevDouble3(1, 2, 3));
    box->LclRotation.Set(ZevDouble3(10, 20, 30));
    ZevNode* child = SceneNode("lid", box);
    child->LclScaling.Set(ZevDouble3(2, 2, 2));
    // Triangulation stays off so that the square and the triangle come back as the two polygons
    // expected below; split, they would make three.
    SetOptions(false, true);
    ASSERT_NE(Export(), nullptr);
    // The expected transforms and points are taken from the source scene before the fixture's
    // scene pointer moves on to the one read back.
    const ZevAffineMatrix boxGlobal = box->EvaluateGlobalTransform();
    const ZevAffineMatrix lidGlobal = child->EvaluateGlobalTransform();
    ZevArray<ZevVector4> points;
    for (int i = 0; i < mesh->GetControlPointsCount(); ++i)
        points.Add(mesh->GetControlPointAt(i));

    // An empty scene to read into, so that the nodes found below come from the file and not from
    // the scene just saved.
    scene = ZevScene::Create(manager, "again");
    ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
    ZevNode* readBox = FindNode("box");
    ZevNode* readLid = FindNode("lid");
    ASSERT_NE(readBox, nullptr);
    ASSERT_NE(readLid, nullptr);
    EXPECT_EQ(readLid->GetParent(), readBox);
    const ZevAffineMatrix readBoxGlobal = readBox->EvaluateGlobalTransform();
    const ZevAffineMatrix readLidGlobal = readLid->EvaluateGlobalTransform();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The failure message is the row and column run together: 30 means row 3, column 0.
            // The lid's global matrix combines its own scale of 2 with the box's translation and
            // rotation, so it also depends on the parent link.
            EXPECT_NEAR(readBoxGlobal.Get(r, c), boxGlobal.Get(r, c), 1e-5) << r << c;
            EXPECT_NEAR(readLidGlobal.Get(r, c), lidGlobal.Get(r, c), 1e-5) << r << c;
        }
    }
    ZevMesh* readMesh = readBox->GetMesh();
    ASSERT_NE(readMesh, nullptr);
    // Stops the test on a mismatch, because the loop below indexes the mesh read back by the saved
    // count.
    ASSERT_EQ(readMesh->GetControlPointsCount(), points.GetCount());
    EXPECT_EQ(readMesh->GetPolygonCount(), 2);
    for (int i = 0; i < points.GetCount(); ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(readMesh->GetControlPointAt(i)[k], points[i][k], 1e-6);
    }
}

TEST_F(ColladaWriterRoundTrip, SampledMatrixAnimationOverOneSecond)
{
    ZevAnimLayer* layer = AddTake();
    ZevNode* box = SceneNode("box");
    ZevAnimCurveNode* curveNode = box->LclTranslation.GetCurveNode(layer, true);
    ASSERT_NE(curveNode, nullptr);
    ZevAnimCurve* curve = box->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true);
    ASSERT_NE(curve, nullptr);
    // Keys are edited between KeyModifyBegin and KeyModifyEnd. The loop sets two linear ones,
    // value 0 at 0 s and 10 at 1 s, so the value at 0.5 s is 5.
    curve->KeyModifyBegin();
    for (int k = 0; k < 2; ++k) {
        ZevTime time;
        time.SetSeconds(k);
        const int index = curve->KeyAdd(time);
        curve->KeySetValue(index, 10.0f * k);
        curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
    }
    curve->KeyModifyEnd();
    SetOptions(true, true, 30.0);
    ASSERT_NE(Export(), nullptr);
    xmlNode* input = Find("library_animations", "box-anim");
    ASSERT_NE(input, nullptr) << WrittenText();
    ZevArray<xmlNode*> sources;
    ColladaSupport::CollectDescendants(input, "source", sources);
    xmlNode* times = nullptr;
    for (int i = 0; i < sources.GetCount(); ++i) {
        // An animation has several sources; the one with this id holds the sample times, in
        // seconds.
        if (ColladaSupport::AttributeEquals(sources[i], "id", "box-Matrix-animation-input"))
            times = ColladaSupport::FindChildElement(sources[i], "float_array");
    }
    ASSERT_NE(times, nullptr);
    // Both ends of the second are sampled: 30 steps of 1/30 s give 31 times, from 0 to 1.
    EXPECT_EQ(ColladaSupport::GetAttribute(times, "count"), "31");
    const std::string timeText = ColladaSupport::GetElementText(times).Trim().Buffer();
    // With the surrounding blanks trimmed, the last eight characters are the final time, written
    // with six decimals.
    EXPECT_EQ(timeText.substr(timeText.size() - 8), "1.000000");

    // Read back, the box moves from 0 to 10 along X over the second.
    scene = ZevScene::Create(manager, "again");
    ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
    ZevNode* readBox = FindNode("box");
    ASSERT_NE(readBox, nullptr);
    ZevTime half;
    half.SetSeconds(0.5);
    // Translation sits in the matrix's last row, so row 3, column 0 is X.
    EXPECT_NEAR(readBox->EvaluateGlobalTransform(half).Get(3, 0), 5.0, 1e-3);
}

// Compares the full text of two exports of an unchanged scene. The fixture gives the writer a
// fixed clock, so a time stamp cannot make them differ.
TEST_F(ColladaWriterRoundTrip, TwoExportsWriteTheSameFile)
{
    MeshNode("box", {4});
    ZevLight* spot = ZevLight::Create(scene, "spot");
    spot->LightType.Set(ZevLight::eSpot);
    ZevNode* lamp = SceneNode("lamp");
    lamp->SetNodeAttribute(spot);
    lamp->LclRotation.Set(ZevDouble3(0, 45, 0));
    for (bool singleMatrix : {false, true}) {
        SetOptions(true, singleMatrix);
        ASSERT_NE(Export(), nullptr);
        // Copied now because the next export writes to the same path. That export uses a new
        // writer, so a difference would come from something the first one left in the scene or
        // outside the writer.
        const std::string first = WrittenText();
        ASSERT_NE(Export(), nullptr);
        EXPECT_EQ(WrittenText(), first) << "single matrix " << singleMatrix;
    }
}

TEST_F(ColladaWriterRoundTrip, RealFilesKeepTheirCounts)
{
    const std::string folder = std::string(TEST_SOURCE_DIR) + "/../../../data/models/dae/";
    const std::vector<std::string> files = ColladaFilesEndingWith(folder, ".dae");
    // The file list is also empty when the folder cannot be opened; without this check the loop
    // would run zero times and the test would pass.
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        scene = ZevScene::Create(manager, "");
        ASSERT_TRUE(ReadFile(folder + file)) << file;
        ColladaWriterCounts before;
        // Counted before the export, so a change the writer makes to the scene itself would show
        // as a difference too.
        ColladaWriterCount(scene->GetRootNode(), before);
        SetOptions(false, true);
        ASSERT_NE(Export(), nullptr) << file;
        // Export returns the parsed document even when Write reports failure, so the result is
        // checked separately.
        EXPECT_TRUE(writeResult) << file;
        scene = ZevScene::Create(manager, "");
        ASSERT_TRUE(ReadFile(outPath)) << file << ": " << status.GetErrorText();
        ColladaWriterCounts after;
        ColladaWriterCount(scene->GetRootNode(), after);
        EXPECT_EQ(after.nodes, before.nodes) << file;
        EXPECT_EQ(after.points, before.points) << file;
        EXPECT_EQ(after.polygons, before.polygons) << file;
        EXPECT_EQ(after.joints, before.joints) << file;
    }
}

} // namespace

namespace {

// Goes through the plugin registry and ZevExporter instead of the fixture's own writer. SetOptions
// is not called and the exporter is handed no settings, so the export runs on its defaults.
TEST_F(ColladaWriterRoundTrip, ExportedThroughTheExporter)
{
    MeshNode("box", {4});
    const int format = manager->GetIOPluginRegistry()->FindWriterIdByExtension("dae");
    ASSERT_GE(format, 0);
    ZevExporter* exporter = ZevExporter::Create(manager, "");
    ASSERT_TRUE(exporter->Initialize(outPath.c_str(), format)) << exporter->GetStatus().GetErrorText();
    EXPECT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetErrorText();
    exporter->Destroy();
    scene = ZevScene::Create(manager, "again");
    ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
    ASSERT_NE(FindNode("box"), nullptr);
    // One square was saved and two polygons are expected, since this export splits it into two
    // triangles.
    EXPECT_EQ(FindNode("box")->GetMesh()->GetPolygonCount(), 2);
}

} // namespace

namespace {

// A curve of a single key moves nothing: it may leave the node's animation
// unwritten, but never as an "animation" element holding no channel, which
// a document may not contain.
TEST_F(ColladaWriterRoundTrip, EveryWrittenAnimationDrivesSomething)
{
    for (const bool singleMatrix : {true, false}) {
        // Each mode starts from a new scene, so the nodes and take of the first pass do not mix
        // with the second.
        scene = ZevScene::Create(manager, "");
        ZevAnimLayer* layer = AddTake();
        ZevNode* still = SceneNode("still");
        // The same 4 as the single key below, so the node reads back at X = 4 whether or not its
        // animation is written.
        still->LclTranslation.Set(ZevDouble3(4.0, 0.0, 0.0));
        ZevAnimCurve* held = still->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true);
        ASSERT_NE(held, nullptr);
        held->KeyModifyBegin();
        held->KeySetValue(held->KeyAdd(ZevTime(0)), 4.0f);
        held->KeyModifyEnd();
        // A node that really moves, so that the document has at least one animation to inspect.
        ZevNode* moving = SceneNode("moving");
        ZevAnimCurve* curve = moving->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true);
        ASSERT_NE(curve, nullptr);
        curve->KeyModifyBegin();
        for (int k = 0; k < 2; ++k) {
            ZevTime time;
            time.SetSeconds(k);
            const int index = curve->KeyAdd(time);
            curve->KeySetValue(index, 10.0f * k);
            curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
        }
        curve->KeyModifyEnd();
        SetOptions(false, singleMatrix);
        ASSERT_NE(Export(), nullptr);
        ZevArray<xmlNode*> animations;
        ColladaSupport::CollectDescendants(ColladaSupport::FindChildElement(written, "library_animations"),
                                           "animation", animations);
        int driving = 0;
        for (int i = 0; i < animations.GetCount(); ++i) {
            // An animation may hold a channel itself or group nested animations. The nested ones
            // are in the collected list as well, so each is checked in its own turn.
            const bool holds = ColladaSupport::FindChildElement(animations[i], "channel") ||
                               ColladaSupport::FindChildElement(animations[i], "animation");
            EXPECT_TRUE(holds) << "SingleMatrix " << singleMatrix << ": empty animation "
                               << ColladaSupport::GetAttribute(animations[i], "id").Buffer();
            // The bool adds 1 for an animation that holds something and 0 for an empty one.
            driving += holds;
        }
        // With no animations at all the loop would check nothing, so at least one must have
        // passed.
        EXPECT_GT(driving, 0) << "SingleMatrix " << singleMatrix;

        scene = ZevScene::Create(manager, "again");
        ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
        ASSERT_NE(FindNode("still"), nullptr);
        EXPECT_NEAR(FindNode("still")->EvaluateGlobalTransform(ZevTime(0)).Get(3, 0), 4.0, 1e-6) << singleMatrix;
    }
}

} // namespace
