// Scenes written by the COLLADA writer and read again keep what they held:
// the curves of each clip on their nodes, texture files, curves of one key,
// and the 3DS files of the repository converted to COLLADA.

#include "collada_writer_test_support.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_base.h"
#include "scene/model/zev_take_info.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ColladaWriterReadBack = ColladaWriterTest;

// Files are found relative to the test's source folder, so the tests do not depend on the
// directory they are run from.
std::string ColladaReadBackData(const std::string& relative)
{
    return std::string(TEST_SOURCE_DIR) + "/../../../data/models/" + relative;
}

// Gives the stack's first layer, or null for a null stack. The criteria admit layers only, which
// is what makes the cast valid.
ZevAnimLayer* ColladaReadBackLayer(ZevAnimStack* stack)
{
    return stack ? static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                 : nullptr;
}

// Per node name, the transform curves with keys in the layer.
void ColladaCountTransformCurves(ZevNode* node, ZevAnimLayer* layer, std::map<std::string, int>& counts)
{
    // Counting begins with the children, so the node passed in is itself left out; called with the
    // root, it covers everything below it.
    for (int i = 0; i < node->GetChildCount(); ++i) {
        ZevNode* child = node->GetChild(i);
        int count = 0;
        // The three properties have different types, so they are cast to their common base to
        // stand in one list.
        for (ZevProperty* property : {static_cast<ZevProperty*>(&child->LclTranslation),
                                      static_cast<ZevProperty*>(&child->LclRotation),
                                      static_cast<ZevProperty*>(&child->LclScaling)}) {
            for (const char* channel : {"X", "Y", "Z"}) {
                // The curve is looked up without asking for it to be made, so counting does not
                // add curves to the scene it measures.
                ZevAnimCurve* curve = property->GetCurve(layer, property->GetName(), channel);
                if (curve && curve->KeyGetCount() > 0)
                    ++count;
            }
        }
        // Nodes without keyed curves get no entry, so two maps are equal only if the same nodes
        // are animated. Nodes that share a name are added up under it.
        if (count > 0)
            counts[child->GetName()] += count;
        ColladaCountTransformCurves(child, layer, counts);
    }
}

int ColladaCurveTotal(const std::map<std::string, int>& counts)
{
    int total = 0;
    for (const auto& entry : counts)
        total += entry.second;
    return total;
}

// Curve counts and sampled poses of both clips are taken from the file as read. The scene is then
// written in each of the two ways, read again and compared with those values, clip by clip.
TEST_F(ColladaWriterReadBack, EachClipKeepsItsCurvesOnTheirNodes)
{
    const std::string file = ColladaReadBackData("dae/library_animation_clips.dae");
    ASSERT_TRUE(ReadFile(file)) << status.GetErrorText();
    ASSERT_EQ(reader->GetTakeInfo()->GetCount(), 2);
    EXPECT_EQ(ZevString((*reader->GetTakeInfo())[0]->mName), "bend");
    EXPECT_EQ(ZevString((*reader->GetTakeInfo())[1]->mName), "turn");
    // The first clip is the active one.
    EXPECT_EQ(scene->ActiveAnimStackName.Get(), "bend");
    const double rate = ColladaSceneFrameRate(scene);
    // Frame numbers are divided by the rate below, here and after reading back.
    ASSERT_GT(rate, 0.0);
    std::map<std::string, std::map<std::string, int>> before;
    // Per clip and node, global transforms on frames of the scene's rate.
    std::map<std::string, std::map<std::string, std::vector<ZevAffineMatrix>>> motion;
    for (const char* clip : {"bend", "turn"}) {
        ZevAnimStack* stack = ColladaStackNamed(scene, clip);
        ASSERT_NE(stack, nullptr) << clip;
        ColladaCountTransformCurves(scene->GetRootNode(), ColladaReadBackLayer(stack), before[clip]);
        // Guards against comparing nothing with nothing. A node has at most nine transform curves,
        // so 54 curves are spread over six nodes or more.
        ASSERT_EQ(ColladaCurveTotal(before[clip]), 54) << clip;
        // Poses are evaluated for the current stack, so it has to be switched before sampling each
        // clip.
        scene->SetCurrentAnimationStack(stack);
        for (const auto& entry : before[clip]) {
            ZevNode* node = FindNode(entry.first.c_str());
            // The times fall on whole frames of the scene: at 30 frames a second, for example, 3,
            // 9 and 15 would be 0.1, 0.3 and 0.5 seconds. The check after reading uses the same
            // list in the same order.
            for (int frame : {3, 9, 15}) {
                ZevTime time;
                time.SetSeconds(frame / rate);
                motion[clip][entry.first].push_back(node->EvaluateGlobalTransform(time));
            }
        }
    }
    // The loop above ends with "turn" as the current clip. "bend" is set again because the written
    // file is expected to come back with it active.
    scene->SetCurrentAnimationStack(ColladaStackNamed(scene, "bend"));

    // Both ways of writing transforms keep both clips; each writes the file
    // read afresh, since the single matrix bakes the scene it writes.
    for (const bool singleMatrix : {true, false}) {
        // The first pass writes the scene read at the start of the test; the second needs its own
        // fresh copy.
        if (!singleMatrix) {
            scene = ZevScene::Create(manager, "");
            ASSERT_TRUE(ReadFile(file)) << status.GetErrorText();
            scene->SetCurrentAnimationStack(ColladaStackNamed(scene, "bend"));
        }
        SetOptions(true, singleMatrix, 0.0);
        ASSERT_NE(Export(), nullptr) << singleMatrix;
        EXPECT_NE(ColladaSupport::FindChildElement(written, "library_animation_clips"), nullptr);
        scene = ZevScene::Create(manager, "");
        ASSERT_TRUE(ReadFile(outPath)) << singleMatrix << ": " << status.GetErrorText();
        EXPECT_EQ(scene->ActiveAnimStackName.Get(), "bend") << singleMatrix;
        for (const char* clip : {"bend", "turn"}) {
            ZevAnimStack* stack = ColladaStackNamed(scene, clip);
            ASSERT_NE(stack, nullptr) << singleMatrix << " " << clip;
            std::map<std::string, int> after;
            ColladaCountTransformCurves(scene->GetRootNode(), ColladaReadBackLayer(stack), after);
            // Compares names and numbers of curves together, so a curve that moved to another node
            // fails even when the total is the same.
            EXPECT_EQ(after, before[clip]) << singleMatrix << " " << clip;
            scene->SetCurrentAnimationStack(stack);
            for (const auto& entry : motion[clip]) {
                ZevNode* node = FindNode(entry.first.c_str());
                ASSERT_NE(node, nullptr) << entry.first;
                // Counts along with the frames, because the stored poses are held in a plain list
                // in frame order.
                int i = 0;
                for (int frame : {3, 9, 15}) {
                    ZevTime time;
                    time.SetSeconds(frame / rate);
                    const ZevAffineMatrix read = node->EvaluateGlobalTransform(time);
                    // The whole matrix is compared, not the separate curves, so both ways of
                    // writing transforms can be held to the same poses.
                    for (int r = 0; r < 4; ++r) {
                        for (int c = 0; c < 4; ++c)
                            EXPECT_NEAR(read.Get(r, c), entry.second[i].Get(r, c), 1e-4)
                                << singleMatrix << " " << clip << " " << entry.first << " frame " << frame;
                    }
                    ++i;
                }
            }
        }
    }
}

// Puts linear keys at 0 and 1 seconds, so the value at half a second is the mean of the two. Pass
// a null channel for a property that has a single value, such as visibility.
void ColladaKeyTwice(ZevProperty& property, ZevAnimLayer* layer, const char* channel, float first, float second)
{
    // The curve node is asked for first, with creation on, and the curve is then made on the same
    // layer.
    property.GetCurveNode(layer, true);
    ZevAnimCurve* curve = property.GetCurve(layer, property.GetName(), channel, true);
    curve->KeyModifyBegin();
    for (int k = 0; k < 2; ++k) {
        ZevTime time;
        time.SetSeconds(k);
        const int index = curve->KeyAdd(time);
        curve->KeySetValue(index, k == 0 ? first : second);
        curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
    }
    curve->KeyModifyEnd();
}

// The node's element takes its id from a stored source id instead of its name. The animation has
// to refer to that same id, or the curves would not find their node when the file is read.
TEST_F(ColladaWriterReadBack, NodesKeepingTheirSourceIdsKeepTheirAnimation)
{
    for (bool singleMatrix : {true, false}) {
        scene = ZevScene::Create(manager, "");
        ZevAnimLayer* layer = AddTake();
        ZevNode* box = SceneNode("box");
        // The property holds an id that differs from the node's name, so a target built from the
        // name "box" would not match the element written.
        ZevProperty::Create(box, ZevGetBuiltInDataType(ZevBuiltInDataType::KString), "COLLADA_ID", "", true)
            .Set(ZevString("box-source-id"));
        ColladaKeyTwice(box->LclTranslation, layer, "X", 0.0f, 10.0f);
        ColladaKeyTwice(box->Visibility, layer, nullptr, 1.0f, 0.0f);
        SetOptions(false, singleMatrix);
        ASSERT_NE(Export(), nullptr) << singleMatrix;
        ASSERT_NE(NodeElement("box"), nullptr) << singleMatrix;
        EXPECT_EQ(ColladaSupport::GetAttribute(NodeElement("box"), "id"), "box-source-id") << singleMatrix;

        scene = ZevScene::Create(manager, "");
        ASSERT_TRUE(ReadFile(outPath)) << singleMatrix << ": " << status.GetErrorText();
        ZevNode* read = FindNode("box");
        ASSERT_NE(read, nullptr) << singleMatrix;
        // The take reads back under its own name.
        ZevAnimLayer* readLayer = ColladaReadBackLayer(ColladaStackNamed(scene, "take"));
        ZevAnimCurve* x = read->LclTranslation.GetCurve(readLayer, read->LclTranslation.GetName(), "X");
        ZevAnimCurve* visibility = read->Visibility.GetCurve(readLayer, read->Visibility.GetName(), nullptr);
        ASSERT_NE(x, nullptr) << singleMatrix;
        ASSERT_NE(visibility, nullptr) << singleMatrix;
        ZevTime half;
        half.SetSeconds(0.5);
        // Halfway between the keys, X is (0 + 10) / 2 = 5 and visibility (1 + 0) / 2 = 0.5. A
        // value of 0.5 also shows that the visibility curve is still linear and not stepped.
        EXPECT_NEAR(x->Evaluate(half), 5.0, 1e-3) << singleMatrix;
        EXPECT_NEAR(visibility->Evaluate(half), 0.5, 1e-3) << singleMatrix;
    }
}

// Returns the scene's file textures in the order of its source objects. The pointers belong to the
// scene and are fetched anew after each read.
std::vector<ZevFileTexture*> ColladaReadBackTextures(ZevScene* scene)
{
    std::vector<ZevFileTexture*> textures;
    for (int i = 0; i < scene->GetSrcObjectCount<ZevFileTexture>(); ++i)
        textures.push_back(scene->GetSrcObject<ZevFileTexture>(i));
    return textures;
}

TEST_F(ColladaWriterReadBack, TextureFilesAreFoundAfterWritingElsewhere)
{
    // The duck beside a stand-in of its texture (the reader only names it).
    const std::string folder = ScratchFile("duck");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string source = folder + "/duck.dae";
    const std::string image = folder + "/duckCM.tga";
    {
        std::ifstream in(ColladaReadBackData("dae/duck.dae"), std::ios::binary);
        std::ofstream out(source, std::ios::binary);
        out << in.rdbuf();
        std::ofstream(image, std::ios::binary) << "stand-in";
    }
    ASSERT_TRUE(ReadFile(source)) << status.GetErrorText();
    std::vector<ZevFileTexture*> textures = ColladaReadBackTextures(scene);
    ASSERT_EQ(textures.size(), 1u);
    // The name read is a full path beside the document, in the scratch folder.
    EXPECT_EQ(std::string(textures[0]->GetFileName()), image);

    // Written into another folder and read from there.
    ASSERT_NE(Export(), nullptr);
    EXPECT_TRUE(writeResult);
    scene = ZevScene::Create(manager, "");
    ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
    textures = ColladaReadBackTextures(scene);
    ASSERT_EQ(textures.size(), 1u);
    // The written file lies elsewhere, so a name taken relative to it would lead to the wrong
    // folder. The path must still be that of the image beside the first document.
    EXPECT_EQ(std::string(textures[0]->GetFileName()), image);
    EXPECT_EQ(access(textures[0]->GetFileName(), R_OK), 0) << textures[0]->GetFileName();
    // Still the duck's diffuse map.
    ZevNode* duck = FindNode("LOD3sp");
    ASSERT_NE(duck, nullptr);
    ASSERT_EQ(duck->GetMaterialCount(), 1);
    // Finding the file is not enough: the texture must also be connected to the same property of
    // the duck's one material.
    EXPECT_EQ(duck->GetMaterial(0)->FindProperty("DiffuseColor").GetSrcObject(0), textures[0]);
}

// A curve with a single key has the same value at any time, so after this call the property stays
// at the given value before and after the key.
void ColladaKeyOnce(ZevProperty& property, ZevAnimLayer* layer, const char* channel, double seconds, float value)
{
    property.GetCurveNode(layer, true);
    ZevAnimCurve* curve = property.GetCurve(layer, property.GetName(), channel, true);
    curve->KeyModifyBegin();
    ZevTime time;
    time.SetSeconds(seconds);
    const int index = curve->KeyAdd(time);
    curve->KeySetValue(index, value);
    curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
    curve->KeyModifyEnd();
}

// Curves of one key hold a value without any motion. The poses must survive being written as a
// matrix, and the document must not hold animation arrays with nothing in them.
TEST_F(ColladaWriterReadBack, CurvesOfOneKeyWriteAMatrixThatReadsBack)
{
    ZevAnimLayer* layer = AddTake();
    ZevNode* box = SceneNode("box");
    ZevNode* lid = SceneNode("lid", box);
    // This node has no curve at all, so its fixed translation is checked beside the keyed ones.
    ZevNode* still = SceneNode("still");
    still->LclTranslation.Set(ZevDouble3(0, 0, 7));
    ColladaKeyOnce(box->LclTranslation, layer, "X", 0.0, 5.0f);
    // The only key lies at 1 second, yet the lid is turned by 30 degrees at time 0 too, which is
    // what the pose taken below records.
    ColladaKeyOnce(lid->LclRotation, layer, "Z", 1.0, 30.0f);
    std::map<std::string, ZevAffineMatrix> before;
    for (ZevNode* node : {box, lid, still})
        before[node->GetName()] = node->EvaluateGlobalTransform(ZevTime(0));

    SetOptions(false, true);
    ASSERT_NE(Export(), nullptr);
    EXPECT_TRUE(writeResult);
    // No matrix animation without samples.
    ZevArray<xmlNode*> arrays;
    ColladaSupport::CollectDescendants(ColladaSupport::FindChildElement(written, "library_animations"), "float_array",
                                       arrays);
    // With no animation library or no arrays in it there is nothing to loop over, and that is
    // accepted as well.
    for (xmlNode* array : arrays)
        EXPECT_NE(ColladaSupport::GetAttribute(array, "count"), "0") << ColladaSupport::GetAttribute(array, "id");

    scene = ZevScene::Create(manager, "");
    ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
    for (const auto& entry : before) {
        ZevNode* node = FindNode(entry.first.c_str());
        ASSERT_NE(node, nullptr) << entry.first;
        // The two times lie on either side of the lid's key at 1 second. Both are compared with
        // the pose from time 0, since nothing moves.
        for (double seconds : {0.0, 2.0}) {
            ZevTime time;
            time.SetSeconds(seconds);
            const ZevAffineMatrix read = node->EvaluateGlobalTransform(time);
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(read.Get(r, c), entry.second.Get(r, c), 1e-5) << entry.first << " " << seconds;
            }
        }
    }
}

// Adds up the node's own polygons and those of the nodes below it; a node without a mesh counts as
// 0.
int ColladaReadBackPolygons(ZevNode* node)
{
    int polygons = node->GetMesh() ? node->GetMesh()->GetPolygonCount() : 0;
    for (int i = 0; i < node->GetChildCount(); ++i)
        polygons += ColladaReadBackPolygons(node->GetChild(i));
    return polygons;
}

// Names and global transforms at time 0 of the nodes below the root, in
// depth-first order.
void ColladaReadBackGlobals(ZevNode* node, std::vector<std::pair<std::string, ZevAffineMatrix>>& globals)
{
    // The node passed in is left out, and a parent comes before its children. The comparison by
    // position depends on both trees being walked in this same order.
    for (int i = 0; i < node->GetChildCount(); ++i) {
        ZevNode* child = node->GetChild(i);
        globals.emplace_back(child->GetName(), child->EvaluateGlobalTransform(ZevTime(0)));
        ColladaReadBackGlobals(child, globals);
    }
}

TEST_F(ColladaWriterReadBack, ThreeDsFilesConvertAndReadBack)
{
    const std::string folder = ColladaReadBackData("3ds/");
    const std::vector<std::string> files = ColladaFilesEndingWith(folder, ".3ds");
    // Without a minimum, an empty or misplaced folder would let the test pass with no file
    // converted.
    ASSERT_GE(files.size(), 4u);
    for (const std::string& file : files) {
        scene = ZevScene::Create(manager, "");
        ZevImporter* importer = ZevImporter::Create(manager, "");
        ASSERT_TRUE(importer->Initialize((folder + file).c_str())) << file;
        ASSERT_TRUE(importer->Import(scene)) << file << ": " << importer->GetStatus().GetErrorText();
        // The importer is no longer needed once the scene is filled; the scene is used on its own
        // from here.
        importer->Destroy();
        // Polygons and poses are taken before the export, because writing with a single matrix
        // changes the scene it writes.
        const int polygons = ColladaReadBackPolygons(scene->GetRootNode());
        // Names repeat in 3DS files (the writer makes them unique): the
        // trees are compared node by node in order.
        std::vector<std::pair<std::string, ZevAffineMatrix>> before;
        ColladaReadBackGlobals(scene->GetRootNode(), before);

        SetOptions(true, true);
        ASSERT_NE(Export(), nullptr) << file;
        EXPECT_TRUE(writeResult) << file;
        scene = ZevScene::Create(manager, "");
        ASSERT_TRUE(ReadFile(outPath)) << file << ": " << status.GetErrorText();
        EXPECT_FALSE(HasMessage("ERROR")) << file;
        EXPECT_FALSE(HasMessage("not read")) << file;
        // The export is set to triangulate. 3DS meshes consist of triangles already, so the number
        // of polygons must stay the same.
        EXPECT_EQ(ColladaReadBackPolygons(scene->GetRootNode()), polygons) << file;
        std::vector<std::pair<std::string, ZevAffineMatrix>> after;
        ColladaReadBackGlobals(scene->GetRootNode(), after);
        // The scene's ambient colour is written as a light on a node without
        // name, which reads back as a node.
        std::erase_if(after, [](const auto& entry) { return entry.first.empty(); });
        // The loop below uses one index for both lists, so a difference in length has to end the
        // test here.
        ASSERT_EQ(after.size(), before.size()) << file;
        for (size_t i = 0; i < before.size(); ++i) {
            // Checks that the name read back starts with the old one. A repeated name may have got
            // an ending to make it unique, so "Box" would accept "Box" followed by anything, but
            // not a name that merely contains it.
            EXPECT_EQ(after[i].first.rfind(before[i].first, 0), 0u) << file << ": " << after[i].first;
            // These are global transforms, so a wrong parent or a lost local part shows up here
            // even where the names agree.
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(after[i].second.Get(r, c), before[i].second.Get(r, c), 1e-3)
                        << file << ": " << before[i].first;
            }
        }
    }
}

} // namespace
