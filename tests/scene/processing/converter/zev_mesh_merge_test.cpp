// Merging the meshes of several nodes: world-space points, shifted
// polygons, UV indices, materials, skins and the element rules.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_mesh_merge.h"

namespace {

// Builds small strip meshes on nodes of one scene and checks what MergeMeshes makes of them. The
// helpers create a node with a strip of quads and, where a test wants them, add corner UVs,
// polygon materials or skins to its mesh before the merge. Each successful merge returns a single
// node, whose mesh holds the sources' points and polygons in list order, so the expected numbers
// are those of the later source plus the counts of the earlier one. The last test passes lists
// that are refused and checks that the manager's object count stays the same.
class MeshMergeTest : public ManagerTest {
protected:
    // The base set-up runs first because the scene is created from the manager that the base
    // fixture provides.
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }

    // A node holding a strip of quads: 2 * (quads + 1) points.
    ZevNode* QuadStripNode(const char* name, int quads)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        mesh->InitControlPoints(2 * (quads + 1));
        // Column i puts its lower point at index 2 * i and its upper one at 2 * i + 1, so
        // neighbouring quads share the two points of the column between them.
        for (int i = 0; i <= quads; ++i) {
            mesh->SetControlPointAt(ZevVector4(i, 0, 0, 1), 2 * i);
            mesh->SetControlPointAt(ZevVector4(i, 1, 0, 1), 2 * i + 1);
        }
        for (int q = 0; q < quads; ++q) {
            mesh->BeginPolygon();
            // The corners run counter-clockwise seen from +z: quad 0 is 0, 2, 3, 1 and quad 1 is
            // 2, 4, 5, 3.
            for (int corner : {2 * q, 2 * q + 2, 2 * q + 3, 2 * q + 1})
                mesh->AddPolygon(corner);
            mesh->EndPolygon();
        }
        // The edges are built once all polygons exist. A strip has 3 * quads + 1 of them, 4 for
        // one quad and 7 for two, and the tests count on these numbers.
        mesh->BuildMeshEdgeArray();
        node->AddNodeAttribute(mesh);
        return node;
    }

    void AddCornerUVs(ZevMesh* mesh, int values)
    {
        ZevLayerElementUV* uv = mesh->CreateElementUV("map", ZevLayerElement::TextureDiffuse);
        uv->SetMappingMode(ZevLayerElement::ByPolygonVertex);
        uv->SetReferenceMode(ZevLayerElement::IndexToDirect);
        for (int k = 0; k < values; ++k)
            uv->GetDirectArray().Add(ZevVector2(k, 0));
        // Indices wrap when there are fewer values than corners: two quads with 6 values give 0 to
        // 5, then 0 and 1. The modulo needs values to be above zero.
        for (int k = 0; k < mesh->GetPolygonVertexCount(); ++k)
            uv->GetIndexArray().Add(k % values);
    }

    // The mapping is by polygon, so the caller passes one index per quad of the strip. The indices
    // are not checked here, which lets a test pass one beyond the node's materials.
    void AddPolygonMaterials(ZevMesh* mesh, std::initializer_list<int> indices)
    {
        ZevLayerElementMaterial* element = mesh->CreateElementMaterial();
        element->SetMappingMode(ZevLayerElement::ByPolygon);
        element->SetReferenceMode(ZevLayerElement::IndexToDirect);
        for (int index : indices)
            element->GetIndexArray().Add(index);
    }

    // Each call adds a new skin with one cluster, so calling it twice on a mesh gives that mesh
    // two skins. All listed points get the weight 0.25.
    void AddSkinOnBone(ZevMesh* mesh, ZevNode* bone, std::initializer_list<int> indices)
    {
        ZevSkin* skin = ZevSkin::Create(scene, "skin");
        ZevCluster* cluster = ZevCluster::Create(scene, "cluster");
        cluster->SetLink(bone);
        for (int index : indices)
            cluster->AddControlPointIndex(index, 0.25);
        skin->AddCluster(cluster);
        mesh->AddDeformer(skin);
    }

    static ZevArray<ZevNode*> NodeList(std::initializer_list<ZevNode*> nodes)
    {
        ZevArray<ZevNode*> list;
        for (ZevNode* node : nodes)
            list.Add(node);
        return list;
    }

    ZevScene* scene = nullptr;
};

} // namespace

TEST_F(MeshMergeTest, OneNodeLandsInWorldSpaceWithTurnedNormals)
{
    ZevGeometryConverter converter(manager);
    ZevNode* node = QuadStripNode("one", 1);
    node->LclTranslation.Set(ZevDouble3(5.0, 0.0, 0.0));
    node->LclScaling.Set(ZevDouble3(2.0, 1.0, 1.0));
    // An offset along z, which neither the scaling nor the translation alters, shows up alone in
    // the merged point's z.
    node->SetGeometricTranslation(ZevNode::kSourcePivot, ZevVector4(0.0, 0.0, 1.0));
    ZevMesh* mesh = node->GetMesh();
    mesh->InitNormals();
    ZevLayerElementArrayTemplate<ZevVector4>* normals = nullptr;
    ASSERT_TRUE(mesh->GetNormals(&normals));
    // One quad has four points and four corners. The normal is tilted, neither along x nor across
    // it, so that a scaling along x changes its direction, and the w of 0.5 shows whether that
    // component is carried over.
    for (int k = 0; k < 4; ++k)
        normals->SetAt(k, ZevVector4(1.0, 0.0, 1.0, 0.5));

    ZevNode* merged = converter.MergeMeshes(NodeList({node}), "merged", scene);
    ASSERT_NE(merged, nullptr);
    EXPECT_STREQ(merged->GetName(), "merged");
    // The merged node is handed back without a parent; placing it in the node tree is left to the
    // caller.
    EXPECT_EQ(merged->GetParent(), nullptr);
    ZevMesh* out = merged->GetMesh();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->GetControlPointsCount(), 4);
    // Geometric offset first, then scaling and translation.
    const ZevVector4 point = out->GetControlPointAt(2);
    // Source point 2 is (1, 0, 0): the offset makes it (1, 0, 1), the scaling (2, 0, 1) and the
    // translation (7, 0, 1). Translating before scaling would give x = 12.
    EXPECT_DOUBLE_EQ(point[0], 7.0);
    EXPECT_DOUBLE_EQ(point[1], 0.0);
    EXPECT_DOUBLE_EQ(point[2], 1.0);
    EXPECT_EQ(out->GetPolygonCount(), 1);
    EXPECT_EQ(out->GetMeshEdgeCount(), 4);
    ZevLayerElementNormal* turned = out->GetElementNormal(0);
    ASSERT_NE(turned, nullptr);
    const ZevVector4 normal = turned->GetDirectArray().GetAt(0);
    // Normals turn by the inverse transpose, so x is divided by the scale of 2 while z stays 1.
    // The result is not brought to unit length, and w passes through unchanged.
    EXPECT_DOUBLE_EQ(normal[0], 0.5);
    EXPECT_DOUBLE_EQ(normal[2], 1.0);
    EXPECT_DOUBLE_EQ(normal[3], 0.5);
}

TEST_F(MeshMergeTest, UVIndicesShiftAndMissingElementsDropOut)
{
    ZevGeometryConverter converter(manager);
    ZevNode* first = QuadStripNode("first", 1);
    ZevNode* second = QuadStripNode("second", 2);
    AddCornerUVs(first->GetMesh(), 4);
    AddCornerUVs(second->GetMesh(), 6);
    first->GetMesh()->InitNormals();
    ZevLayerElementCrease* firstCrease = first->GetMesh()->CreateElementEdgeCrease();
    firstCrease->SetMappingMode(ZevLayerElement::ByEdge);
    // By edge, the array needs one entry per edge, hence the size taken from the edge count.
    firstCrease->GetDirectArray().SetCount(first->GetMesh()->GetMeshEdgeCount());
    firstCrease->GetDirectArray().SetAt(0, 0.5);
    ZevLayerElementVertexColor* colors = first->GetMesh()->CreateElementVertexColor();
    colors->SetMappingMode(ZevLayerElement::ByControlPoint);
    // Both meshes get colors, so their absence from the result comes from the mapping mode and not
    // from a source that lacks them.
    second->GetMesh()->CreateElementVertexColor()->SetMappingMode(ZevLayerElement::ByControlPoint);

    ZevNode* merged = converter.MergeMeshes(NodeList({first, second}), "merged", scene);
    ASSERT_NE(merged, nullptr);
    ZevMesh* out = merged->GetMesh();
    EXPECT_EQ(out->GetControlPointsCount(), 10);
    ASSERT_EQ(out->GetPolygonCount(), 3);
    // The second mesh's first quad starts at its own point 0, which follows the 4 points of the
    // first mesh.
    EXPECT_EQ(out->GetPolygonVertex(1, 0), 4);
    EXPECT_EQ(out->GetMeshEdgeCount(), 4 + 7);

    ZevLayerElementUV* uv = out->GetElementUV(0, 0);
    ASSERT_NE(uv, nullptr);
    EXPECT_STREQ(uv->GetName().Buffer(), "MergedUVSet0");
    EXPECT_EQ(uv->GetReferenceMode(), ZevLayerElement::IndexToDirect);
    EXPECT_EQ(uv->GetDirectArray().GetCount(), 10);
    ASSERT_EQ(uv->GetIndexArray().GetCount(), 12);
    // The first mesh fills 4 direct values and 4 indices. The second's 8 indices therefore start
    // at position 4, and each is raised by 4 to reach its own values.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(uv->GetIndexArray().GetAt(4 + k), second->GetMesh()->GetElementUV(0, 0)->GetIndexArray().GetAt(k) + 4);

    EXPECT_EQ(out->GetElementNormal(0), nullptr) << "the second mesh has no normals";
    EXPECT_EQ(out->GetElementVertexColor(0), nullptr) << "by control point is not merged";
    EXPECT_EQ(out->GetElementVisibility(0), nullptr);
    ZevLayerElementCrease* crease = out->GetElementEdgeCrease(0);
    ASSERT_NE(crease, nullptr);
    // Unlike normals, creases survive when just one source has them: the 7 edges of the second
    // mesh are filled with 0, giving 4 + 7 entries.
    ASSERT_EQ(crease->GetDirectArray().GetCount(), 11);
    EXPECT_DOUBLE_EQ(crease->GetDirectArray().GetAt(0), 0.5);
    EXPECT_DOUBLE_EQ(crease->GetDirectArray().GetAt(10), 0.0);
}

TEST_F(MeshMergeTest, MaterialsJoinInOneListAndStrayIndicesGetNone)
{
    ZevGeometryConverter converter(manager);
    ZevSurfaceMaterial* shared = ZevSurfaceMaterial::Create(scene, "shared");
    ZevSurfaceMaterial* own = ZevSurfaceMaterial::Create(scene, "own");
    ZevNode* first = QuadStripNode("first", 2);
    ZevNode* second = QuadStripNode("second", 2);
    first->AddMaterial(shared);
    second->AddMaterial(own);
    second->AddMaterial(shared);
    AddPolygonMaterials(first->GetMesh(), {0, 0});
    // Index 1 is the second node's "shared" material, while 5 lies outside its list of two.
    AddPolygonMaterials(second->GetMesh(), {1, 5});

    ZevNode* merged = converter.MergeMeshes(NodeList({first, second}), "merged", scene);
    ASSERT_NE(merged, nullptr);
    // Materials are listed once, in order of first appearance over the nodes. "own" is kept
    // although no polygon uses it.
    ASSERT_EQ(merged->GetMaterialCount(), 2);
    EXPECT_EQ(merged->GetMaterial(0), shared);
    EXPECT_EQ(merged->GetMaterial(1), own);
    ZevLayerElementMaterial* element = merged->GetMesh()->GetElementMaterial(0);
    ASSERT_NE(element, nullptr);
    auto& indices = element->GetIndexArray();
    ASSERT_EQ(indices.GetCount(), 4);
    EXPECT_EQ(indices.GetAt(0), 0);
    EXPECT_EQ(indices.GetAt(1), 0);
    // The second mesh's 1 meant "shared", which sits at 0 in the joined list.
    EXPECT_EQ(indices.GetAt(2), 0);
    EXPECT_EQ(indices.GetAt(3), -1);

    ZevNode* bare = QuadStripNode("bare", 1);
    // The first node is merged again, this time with one that has no materials; that one node is
    // enough to leave the result without any.
    ZevNode* withoutMaterials = converter.MergeMeshes(NodeList({first, bare}), "none", scene);
    ASSERT_NE(withoutMaterials, nullptr);
    EXPECT_EQ(withoutMaterials->GetMaterialCount(), 0);
    EXPECT_EQ(withoutMaterials->GetMesh()->GetElementMaterial(0), nullptr);
}

TEST_F(MeshMergeTest, SkinsOnOneBoneShareOneCluster)
{
    ZevGeometryConverter converter(manager);
    ZevNode* bone = ZevNode::Create(scene, "bone");
    ZevNode* other = ZevNode::Create(scene, "other");
    ZevNode* first = QuadStripNode("first", 1);
    ZevNode* second = QuadStripNode("second", 1);
    AddSkinOnBone(first->GetMesh(), bone, {0, 1});
    AddSkinOnBone(second->GetMesh(), bone, {2});
    // A second skin on the same mesh, tied to another bone, so that its cluster would be noticed
    // if it were merged.
    AddSkinOnBone(second->GetMesh(), other, {3});

    ZevNode* merged = converter.MergeMeshes(NodeList({first, second}), "merged", scene);
    ASSERT_NE(merged, nullptr);
    ZevMesh* out = merged->GetMesh();
    ASSERT_EQ(out->GetDeformerCount(ZevDeformer::eSkin), 1);
    auto* skin = static_cast<ZevSkin*>(out->GetDeformer(0, ZevDeformer::eSkin));
    ASSERT_EQ(skin->GetClusterCount(), 1) << "only the second mesh's first skin is merged";
    ZevCluster* cluster = skin->GetCluster(0);
    EXPECT_EQ(cluster->GetLink(), bone);
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 3);
    // Points 0 and 1 of the first mesh come first; point 2 of the second follows its 4 points and
    // becomes 6.
    EXPECT_EQ(cluster->GetControlPointIndices()[2], 4 + 2);
    EXPECT_DOUBLE_EQ(cluster->GetControlPointWeights()[2], 0.25);
}

TEST_F(MeshMergeTest, RefusalsCreateNothing)
{
    ZevGeometryConverter converter(manager);
    ZevNode* meshNode = QuadStripNode("mesh", 1);
    ZevNode* empty = ZevNode::Create(scene, "empty");
    // Counted after the nodes are made, so that only objects left behind by the refused merges
    // could change the number.
    const int objects = manager->GetObjectCount();
    EXPECT_EQ(converter.MergeMeshes(NodeList({}), "merged", scene), nullptr);
    // One node without a mesh refuses the whole list, even though the node before it could be
    // merged.
    EXPECT_EQ(converter.MergeMeshes(NodeList({meshNode, empty}), "merged", scene), nullptr);
    EXPECT_EQ(manager->GetObjectCount(), objects);
}
