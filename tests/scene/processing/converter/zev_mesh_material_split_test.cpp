// Splitting a mesh by material: one sub-mesh per used material with its own
// control points, layer values and re-indexed skin, the extra sub-mesh of
// invalid indices, refusals and the replace flag.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <initializer_list>

namespace {

using LE = ZevLayerElement;

class MeshMaterialSplitTest : public ManagerTest {
protected:
    // Triangles (0,1,2), (1,2,3) and (2,3,4) on node "Body" of three
    // materials; point k sits at (k, 0, 0) with normal (0, 0, k).
    void Build(std::initializer_list<int> polygonMaterials)
    {
        scene = ZevScene::Create(manager, "scene");
        mesh = ZevMesh::Create(scene, "mesh");
        mesh->InitControlPoints(5);
        for (int k = 0; k < 5; ++k)
            mesh->GetControlPoints()[k] = ZevVector4(k, 0, 0, 1);
        for (int p = 0; p < 3; ++p) {
            mesh->BeginPolygon();
            for (int corner : {p, p + 1, p + 2})
                mesh->AddPolygon(corner);
            mesh->EndPolygon();
        }
        mesh->CreateLayer();
        ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "normals");
        normals->SetMappingMode(LE::ByControlPoint);
        for (int k = 0; k < 5; ++k)
            normals->GetDirectArray().Add(ZevVector4(0, 0, k, 1));
        mesh->GetLayer(0)->SetNormals(normals);
        materials = ZevLayerElementMaterial::Create(mesh, "materials");
        materials->SetMappingMode(LE::ByPolygon);
        materials->SetReferenceMode(LE::IndexToDirect);
        for (int index : polygonMaterials)
            materials->GetIndexArray().Add(index);
        mesh->GetLayer(0)->SetMaterials(materials);
        node = ZevNode::Create(scene, "Body");
        node->SetNodeAttribute(mesh);
        for (int k = 0; k < 3; ++k)
            node->AddMaterial(ZevSurfaceMaterial::Create(scene, "material"));
    }

    ZevMesh* SubMesh(int attribute) { return ZevMesh::Cast(node->GetNodeAttributeByIndex(attribute)); }

    static int MaterialOf(ZevMesh* subMesh) { return subMesh->GetLayer(0)->GetMaterials()->GetIndexArray().GetAt(0); }

    ZevScene* scene = nullptr;
    ZevMesh* mesh = nullptr;
    ZevNode* node = nullptr;
    ZevLayerElementMaterial* materials = nullptr;
};

} // namespace

TEST_F(MeshMaterialSplitTest, UsedMaterialsGetTheirOwnMeshesWithSharedPointsDuplicated)
{
    Build({0, 2, 2});
    ZevSkin* skin = ZevSkin::Create(scene, "skin");
    ZevCluster* cluster = ZevCluster::Create(scene, "tip");
    cluster->AddControlPointIndex(4, 0.5);
    cluster->AddControlPointIndex(1, 0.25);
    skin->AddCluster(cluster);
    mesh->AddDeformer(skin);
    ZevGeometryConverter converter(manager);
    ASSERT_TRUE(converter.SplitMeshByMaterial(mesh, false));

    // The source stays the default; two sub-meshes follow it.
    ASSERT_EQ(node->GetNodeAttributeCount(), 3);
    EXPECT_EQ(node->GetNodeAttributeByIndex(0), mesh);
    ZevMesh* first = SubMesh(1);
    ZevMesh* second = SubMesh(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->GetName(), "Body_Material0");
    EXPECT_STREQ(second->GetName(), "Body_Material2");
    EXPECT_EQ(MaterialOf(first), 0);
    EXPECT_EQ(MaterialOf(second), 2);
    // Points 1 and 2 are in both; within the second mesh they stay shared,
    // numbered in order of first use: 1, 2, 3, 4.
    EXPECT_EQ(first->GetControlPointsCount(), 3);
    ASSERT_EQ(second->GetControlPointsCount(), 4);
    EXPECT_EQ(second->GetPolygonCount(), 2);
    EXPECT_DOUBLE_EQ(second->GetControlPointAt(0)[0], 1.0);
    EXPECT_DOUBLE_EQ(second->GetControlPointAt(3)[0], 4.0);
    EXPECT_EQ(second->GetPolygonVertex(1, 0), 1);
    EXPECT_EQ(second->GetPolygonVertex(1, 2), 3);
    // Normals by control point come once per created point.
    ZevLayerElementNormal* normals = second->GetLayer(0)->GetNormals();
    ASSERT_NE(normals, nullptr);
    ASSERT_EQ(normals->GetDirectArray().GetCount(), 4);
    EXPECT_DOUBLE_EQ(normals->GetDirectArray().GetAt(3)[2], 4.0);
    // The cluster keeps the points each sub-mesh holds, re-indexed.
    ZevCluster* firstCluster = ZevSkin::Cast(first->GetDeformer(0, ZevDeformer::eSkin))->GetCluster(0);
    ZevCluster* secondCluster = ZevSkin::Cast(second->GetDeformer(0, ZevDeformer::eSkin))->GetCluster(0);
    ASSERT_EQ(firstCluster->GetControlPointIndicesCount(), 1);
    EXPECT_EQ(firstCluster->GetControlPointIndices()[0], 1);
    EXPECT_DOUBLE_EQ(firstCluster->GetControlPointWeights()[0], 0.25);
    ASSERT_EQ(secondCluster->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(secondCluster->GetControlPointIndices()[0], 3);
    EXPECT_EQ(secondCluster->GetControlPointIndices()[1], 0);
    EXPECT_EQ(cluster->GetControlPointIndicesCount(), 2);
}

TEST_F(MeshMaterialSplitTest, InvalidIndicesShareAnExtraMeshOfNoMaterial)
{
    Build({1, 7, -3});
    ZevGeometryConverter converter(manager);
    ASSERT_TRUE(converter.SplitMeshByMaterial(mesh, true));
    // With replace the source went and the first sub-mesh is the default.
    ASSERT_EQ(node->GetNodeAttributeCount(), 2);
    EXPECT_EQ(node->DefaultAttributeIndex.Get(), 0);
    EXPECT_STREQ(SubMesh(0)->GetName(), "Body_Material1");
    ZevMesh* extra = SubMesh(1);
    EXPECT_STREQ(extra->GetName(), "Body_Material3");
    EXPECT_EQ(extra->GetPolygonCount(), 2);
    EXPECT_EQ(MaterialOf(extra), -1);
}

TEST_F(MeshMaterialSplitTest, RefusedAndUnchangedMeshes)
{
    ZevGeometryConverter converter(manager);
    // One material used: nothing to split.
    Build({1, 1, 1});
    EXPECT_TRUE(converter.SplitMeshByMaterial(mesh, true));
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    // Two material layers.
    Build({0, 1, 2});
    mesh->CreateLayer();
    mesh->GetLayer(1)->SetMaterials(ZevLayerElementMaterial::Create(mesh, "second"));
    EXPECT_FALSE(converter.SplitMeshByMaterial(mesh, true));
    EXPECT_EQ(node->GetNodeAttribute(), mesh);
    // No node.
    ZevMesh* loose = ZevMesh::Create(scene, "loose");
    EXPECT_FALSE(converter.SplitMeshByMaterial(loose, false));
    EXPECT_FALSE(converter.SplitMeshByMaterial(nullptr, false));
    EXPECT_FALSE(converter.SplitSceneMeshesByMaterial(nullptr, false));
    // The scene walk meets the refused two-layer mesh and the loose one.
    EXPECT_FALSE(converter.SplitSceneMeshesByMaterial(scene, false));
}

TEST_F(MeshMaterialSplitTest, TheSceneWalkSplitsEveryMeshThatNeedsIt)
{
    Build({0, 1, 1});
    // A second node whose mesh uses one material: accepted, left as it is.
    ZevMesh* plain = ZevMesh::Create(scene, "plain");
    plain->InitControlPoints(3);
    plain->BeginPolygon();
    for (int corner : {0, 1, 2})
        plain->AddPolygon(corner);
    plain->EndPolygon();
    plain->CreateLayer();
    ZevLayerElementMaterial* single = ZevLayerElementMaterial::Create(plain, "single");
    single->SetMappingMode(LE::AllSame);
    single->SetReferenceMode(LE::IndexToDirect);
    single->GetIndexArray().Add(0);
    plain->GetLayer(0)->SetMaterials(single);
    ZevNode* other = ZevNode::Create(scene, "Other");
    other->SetNodeAttribute(plain);
    other->AddMaterial(ZevSurfaceMaterial::Create(scene, "only"));
    scene->GetRootNode()->AddChild(node);
    scene->GetRootNode()->AddChild(other);

    ZevGeometryConverter converter(manager);
    ASSERT_TRUE(converter.SplitSceneMeshesByMaterial(scene, true));
    ASSERT_EQ(node->GetNodeAttributeCount(), 2);
    EXPECT_STREQ(SubMesh(0)->GetName(), "Body_Material0");
    EXPECT_STREQ(SubMesh(1)->GetName(), "Body_Material1");
    EXPECT_EQ(SubMesh(0)->GetPolygonCount(), 1);
    EXPECT_EQ(SubMesh(1)->GetPolygonCount(), 2);
    EXPECT_EQ(MaterialOf(SubMesh(1)), 1);
    ASSERT_EQ(other->GetNodeAttributeCount(), 1);
    EXPECT_EQ(other->GetNodeAttribute(), plain);
}
