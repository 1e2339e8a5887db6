// Files other programs wrote (tests/data/models/dae, with their manifest):
// each imports without error and agrees with the manifest's counts.

#include "collada_reader_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_base.h"
#include "scene/model/zev_take_info.h"

#include <gtest/gtest.h>

namespace {

// Imports real COLLADA files and compares the resulting scenes with known figures and details. The
// first test walks a table of expected counts, using the two helpers below to measure the node
// tree and find the mesh; the others look closer at materials, textures, UVs and animation curves.
// Three tests use the fixture's own reader, and the last takes the public importer instead, to
// show that this route gives the same duck.
struct ColladaRealFile {
    const char* file;
    int points;
    int polygons;
    int nodes;
    int joints;
    int takes;
};

// Counts the descendants and not the node itself, so calling it on the scene's root leaves the
// root out: a scene with a single node below the root gives 1.
int CountColladaNodes(ZevNode* node)
{
    int count = 0;
    for (int i = 0; i < node->GetChildCount(); ++i)
        count += 1 + CountColladaNodes(node->GetChild(i));
    return count;
}

// Searches depth first, the node itself before its children, and gives null when no mesh is found.
// In a scene with several meshes, the one met first in child order decides what the tests measure.
ZevMesh* FirstColladaMesh(ZevNode* node)
{
    ZevNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute && attribute->GetClassId().Is(ZevMesh::ClassId))
        return static_cast<ZevMesh*>(attribute);
    for (int i = 0; i < node->GetChildCount(); ++i) {
        if (ZevMesh* mesh = FirstColladaMesh(node->GetChild(i)))
            return mesh;
    }
    return nullptr;
}

using ColladaRealFiles = ColladaReaderTest;

// Every figure is checked against a fresh scene for each file; the points, polygons and joints are
// those of the first mesh only.
TEST_F(ColladaRealFiles, ManifestCounts)
{
    // trifans.dae: one fan of eight corners, six triangles.
    const ColladaRealFile files[] = {
        {"duck.dae", 2108, 2144, 3, 0, 0},
        {"library_animation_clips.dae", 72, 26, 7, 5, 2},
        {"skin_2_influence.dae", 1000, 1000, 9, 5, 0},
        {"trifans.dae", 7, 6, 1, 0, 0},
    };
    for (const ColladaRealFile& f : files) {
        scene = ZevScene::Create(manager, f.file);
        ASSERT_TRUE(ReadFile(ColladaDataPath(f.file))) << f.file << ": " << status.GetErrorText();
        // Matches the word anywhere in a message, so warnings are allowed and errors are not.
        EXPECT_FALSE(HasMessage("ERROR")) << f.file;
        EXPECT_EQ(CountColladaNodes(scene->GetRootNode()), f.nodes) << f.file;
        ZevMesh* mesh = FirstColladaMesh(scene->GetRootNode());
        ASSERT_NE(mesh, nullptr) << f.file;
        EXPECT_EQ(mesh->GetControlPointsCount(), f.points) << f.file;
        EXPECT_EQ(mesh->GetPolygonCount(), f.polygons) << f.file;
        // Adds up the clusters of all skins on the mesh and passes over other kinds of deformer; a
        // mesh without a skin gives 0, as the duck expects.
        int joints = 0;
        for (int d = 0; d < mesh->GetDeformerCount(); ++d) {
            ZevDeformer* deformer = mesh->GetDeformer(d);
            if (deformer && deformer->GetClassId().Is(ZevSkin::ClassId))
                joints += static_cast<ZevSkin*>(deformer)->GetClusterCount();
        }
        EXPECT_EQ(joints, f.joints) << f.file;
        // ReadFile closes the file but keeps the reader until the next read or TearDown, so its
        // take information can still be asked for here.
        EXPECT_EQ(reader->GetTakeInfo()->GetCount(), f.takes) << f.file;
        // Without a new notification, an error from one file would make the check for "ERROR" fail
        // for every file after it.
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
    }
}

TEST_F(ColladaRealFiles, DuckLooks)
{
    ASSERT_TRUE(ReadFile(ColladaDataPath("duck.dae")));
    ZevNode* duck = FindNode("LOD3sp");
    ASSERT_NE(duck, nullptr);
    ASSERT_EQ(duck->GetMaterialCount(), 1);
    ZevSurfaceMaterial* material = duck->GetMaterial(0);
    // The file's material is a blinn, so the Phong class and the message below are two sides of
    // one conversion: it must happen, and it must be said.
    EXPECT_TRUE(material->GetClassId().Is(ZevSurfacePhong::ClassId));
    EXPECT_TRUE(HasMessage("A <material> element with type \"blinn\" is converted to Phong material."));
    ZevProperty diffuse = material->FindProperty("DiffuseColor");
    ASSERT_EQ(diffuse.GetSrcObjectCount(), 1);
    auto* texture = static_cast<ZevFileTexture*>(diffuse.GetSrcObject(0));
    // Only the file's name is looked for, as the folder before it depends on where the test data
    // lies.
    EXPECT_NE(std::string(texture->GetFileName()).find("duckCM.tga"), std::string::npos);
    ZevMesh* mesh = FirstColladaMesh(duck);
    ASSERT_NE(mesh->GetLayer(0)->GetUVs(), nullptr);
    // The division gives 8500 indices, far more than the 2108 control points, so the UVs are not
    // indexed one per point.
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs()->GetIndexArray().GetCount(), 25500 / 3);
}

TEST_F(ColladaRealFiles, ClipsAnimateTheirOwnStacks)
{
    ASSERT_TRUE(ReadFile(ColladaDataPath("library_animation_clips.dae")));
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    EXPECT_GE(scene->GetRootProperty().GetSrcObjectCount(stacks), 1);
    ZevNode* bone = FindNode("Bone");
    ASSERT_NE(bone, nullptr);
    // Some layer holds the bone's rotation keys within the manifest's time range.
    bool keyed = false;
    // Walks every layer of every stack, because the test does not fix which stack holds the bone's
    // keys.
    for (int s = 0; s < scene->GetRootProperty().GetSrcObjectCount(stacks); ++s) {
        auto* stack = static_cast<ZevAnimStack*>(scene->GetRootProperty().GetSrcObject(stacks, s));
        const ZevCriteria layers = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
        for (int l = 0; l < stack->GetRootProperty().GetSrcObjectCount(layers); ++l) {
            auto* layer = static_cast<ZevAnimLayer*>(stack->GetRootProperty().GetSrcObject(layers, l));
            // A layer that does not animate the bone may give no curve, so null is passed over
            // here and not treated as a failure.
            ZevAnimCurve* curve = bone->LclRotation.GetCurve(layer, bone->LclRotation.GetName(), "X");
            if (curve && curve->KeyGetCount() > 1) {
                keyed = true;
                // Keys are held in order of time, so checking the first and the last bounds all
                // those between.
                EXPECT_GE(curve->KeyGetTime(0).GetSeconds(), 0.0);
                EXPECT_LE(curve->KeyGetTime(curve->KeyGetCount() - 1).GetSeconds(), 0.8334);
            }
        }
    }
    // The range checks above run only where a curve with at least two keys is found; without this
    // flag the test would pass on a scene with no animation at all.
    EXPECT_TRUE(keyed);
}

TEST_F(ColladaRealFiles, ImportedThroughTheImporter)
{
    // The fixture's reader stays null in this test, and deleting it in TearDown does nothing.
    ZevImporter* importer = ZevImporter::Create(manager, "");
    ASSERT_TRUE(importer->Initialize(ColladaDataPath("duck.dae").c_str())) << importer->GetStatus().GetErrorText();
    EXPECT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorText();
    // The importer is destroyed before the scene is examined, so what it imported has to outlive
    // it.
    importer->Destroy();
    ASSERT_NE(FindNode("LOD3sp"), nullptr);
    EXPECT_EQ(FirstColladaMesh(scene->GetRootNode())->GetPolygonCount(), 2144);
}

} // namespace
