// Splitting a mesh by material: one sub-mesh per used material with its own
// control points, layer values, tangents and re-indexed skin and shapes with
// their animation, the extra sub-mesh of invalid indices, refusals and the
// replace flag.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cmath>
#include <initializer_list>
#include <vector>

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

// An index names an entry of the element's own array, here in another
// order than the node's materials: each sub-mesh takes the material its
// polygons showed.
TEST_F(MeshMaterialSplitTest, IndicesAreReadThroughTheElementsOwnArray)
{
    Build({0, 1, 0});
    // Filled unowned, so the node keeps its order.
    materials->SetOwner(nullptr, 0);
    materials->GetDirectArray().Add(static_cast<void*>(node->GetMaterial(2)));
    materials->GetDirectArray().Add(static_cast<void*>(node->GetMaterial(0)));
    materials->SetOwner(mesh, 0);
    ZevGeometryConverter converter(manager);
    ASSERT_TRUE(converter.SplitMeshByMaterial(mesh, true));

    ASSERT_EQ(node->GetNodeAttributeCount(), 2);
    EXPECT_STREQ(SubMesh(0)->GetName(), "Body_Material0");
    EXPECT_EQ(SubMesh(0)->GetPolygonCount(), 1);
    EXPECT_EQ(MaterialOf(SubMesh(0)), 0);
    EXPECT_STREQ(SubMesh(1)->GetName(), "Body_Material2");
    EXPECT_EQ(SubMesh(1)->GetPolygonCount(), 2);
    EXPECT_EQ(MaterialOf(SubMesh(1)), 2);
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

namespace {

// Two quads side by side in the z = 0 plane, of materials 0 and 1: points
// 0..5 at (0,0) (1,0) (0,1) (1,1) (2,0) (2,1), normals +z in layer 0. The
// only UV set lies in layer 1 and reads (u, v) = (y, x); layer 0 holds a
// tangent element (of no UV set).
// With withFirstLayerUVs, layer 0 holds a UV set of its own ("xy", u along
// x) and that set's tangents.
ZevMesh* BuildSecondLayerUVPlane(ZevScene* scene, ZevNode*& node, bool withFirstLayerUVs = false)
{
    ZevMesh* plane = ZevMesh::Create(scene, "plane");
    const double points[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}};
    plane->InitControlPoints(6);
    for (int k = 0; k < 6; ++k)
        plane->GetControlPoints()[k] = ZevVector4(points[k][0], points[k][1], 0, 1);
    for (const std::vector<int>& quad : {std::vector<int>{0, 1, 3, 2}, std::vector<int>{1, 4, 5, 3}}) {
        plane->BeginPolygon();
        for (int corner : quad)
            plane->AddPolygon(corner);
        plane->EndPolygon();
    }
    plane->CreateLayer();
    plane->CreateLayer();
    ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(plane, "normals");
    normals->SetMappingMode(LE::ByControlPoint);
    for (int k = 0; k < 6; ++k)
        normals->GetDirectArray().Add(ZevVector4(0, 0, 1, 0));
    plane->GetLayer(0)->SetNormals(normals);
    if (withFirstLayerUVs) {
        ZevLayerElementUV* xy = ZevLayerElementUV::Create(plane, "xy");
        xy->SetMappingMode(LE::ByControlPoint);
        for (int k = 0; k < 6; ++k)
            xy->GetDirectArray().Add(ZevVector2(points[k][0], points[k][1]));
        plane->GetLayer(0)->SetUVs(xy, LE::TextureDiffuse);
    } else {
        plane->GetLayer(0)->SetTangents(ZevLayerElementTangent::Create(plane, "tangents"));
    }
    ZevLayerElementUV* uvs = ZevLayerElementUV::Create(plane, "yx");
    uvs->SetMappingMode(LE::ByControlPoint);
    for (int k = 0; k < 6; ++k)
        uvs->GetDirectArray().Add(ZevVector2(points[k][1], points[k][0]));
    plane->GetLayer(1)->SetUVs(uvs, LE::TextureDiffuse);
    ZevLayerElementMaterial* materials = ZevLayerElementMaterial::Create(plane, "materials");
    materials->SetMappingMode(LE::ByPolygon);
    materials->SetReferenceMode(LE::IndexToDirect);
    materials->GetIndexArray().Add(0);
    materials->GetIndexArray().Add(1);
    plane->GetLayer(0)->SetMaterials(materials);
    if (withFirstLayerUVs) {
        EXPECT_TRUE(plane->GenerateTangentsData(0));
    }
    node = ZevNode::Create(scene, "Plane");
    node->SetNodeAttribute(plane);
    for (int k = 0; k < 2; ++k)
        node->AddMaterial(ZevSurfaceMaterial::Create(scene, "material"));
    return plane;
}

// Every tangent of the layer points along the axis (x 0, y 1) of the plane.
void ExpectTangentsAlong(ZevMesh* subMesh, int layerIndex, int axis)
{
    ZevLayer* layer = subMesh->GetLayer(layerIndex);
    ZevLayerElementTangent* tangents = layer ? layer->GetTangents() : nullptr;
    ASSERT_NE(tangents, nullptr) << subMesh->GetName() << " layer " << layerIndex;
    ASSERT_GT(tangents->GetDirectArray().GetCount(), 0) << subMesh->GetName() << " layer " << layerIndex;
    for (int i = 0; i < tangents->GetDirectArray().GetCount(); ++i) {
        const ZevVector4 tangent = tangents->GetDirectArray().GetAt(i);
        EXPECT_NEAR(std::fabs(tangent[axis]), 1.0, 1e-9) << subMesh->GetName() << " layer " << layerIndex << " " << i;
        EXPECT_NEAR(tangent[1 - axis], 0.0, 1e-9) << subMesh->GetName() << " layer " << layerIndex << " " << i;
        EXPECT_NEAR(tangent[2], 0.0, 1e-9) << subMesh->GetName() << " layer " << layerIndex << " " << i;
    }
}

} // namespace

// A source with tangents gives each sub-mesh the tangents of its UV sets
// wherever they lie, not only of layer 0's: here along y, from the one set
// of layer 1.
TEST_F(MeshMaterialSplitTest, SubMeshesGetTangentsFromTheirUVSets)
{
    scene = ZevScene::Create(manager, "scene");
    ZevMesh* plane = BuildSecondLayerUVPlane(scene, node);
    ZevGeometryConverter converter(manager);
    ASSERT_TRUE(converter.SplitMeshByMaterial(plane, true));
    ASSERT_EQ(node->GetNodeAttributeCount(), 2);
    for (int attribute = 0; attribute < 2; ++attribute) {
        ZevMesh* subMesh = SubMesh(attribute);
        ASSERT_NE(subMesh, nullptr);
        ASSERT_GE(subMesh->GetLayerCount(), 2);
        ASSERT_NE(subMesh->GetLayer(1)->GetUVs(LE::TextureDiffuse), nullptr);
        ExpectTangentsAlong(subMesh, 1, 1);
    }
}

// Two UV sets, one per layer: each sub-mesh gets the tangents of both, each
// in its set's layer (the first set's tangents do not stop the second's).
TEST_F(MeshMaterialSplitTest, SubMeshesGetTangentsForEveryUVSet)
{
    scene = ZevScene::Create(manager, "scene");
    ZevMesh* plane = BuildSecondLayerUVPlane(scene, node, true);
    ZevGeometryConverter converter(manager);
    ASSERT_TRUE(converter.SplitMeshByMaterial(plane, true));
    ASSERT_EQ(node->GetNodeAttributeCount(), 2);
    for (int attribute = 0; attribute < 2; ++attribute) {
        ZevMesh* subMesh = SubMesh(attribute);
        ASSERT_NE(subMesh, nullptr);
        ExpectTangentsAlong(subMesh, 0, 0);
        ExpectTangentsAlong(subMesh, 1, 1);
    }
}

// A blend shape of two channels: each sub-mesh's target holds the points it
// kept, and keeps only the indices of those, renumbered; its channels carry
// the "DeformPercent" animation of the source's in every layer of every
// stack.
TEST_F(MeshMaterialSplitTest, SubMeshesKeepTheirShapeTargetsAndTheirAnimation)
{
    Build({0, 2, 2});
    ZevBlendShape* blendShape = ZevBlendShape::Create(scene, "blend");
    struct ChannelCase {
        const char* name;
        std::vector<int> indices;
        std::vector<std::pair<double, float>> keys; // seconds, percent
    };
    const ChannelCase channels[] = {
        {"lift", {1, 4}, {{0.0, 0.0f}, {1.0, 100.0f}}},
        {"bend", {0}, {{0.5, 25.0f}, {2.0, 75.0f}, {3.0, 10.0f}}},
    };
    std::vector<ZevShape*> targets;
    for (const ChannelCase& c : channels) {
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, c.name);
        ZevShape* target = ZevShape::Create(scene, c.name);
        target->InitControlPoints(5);
        for (int k = 0; k < 5; ++k)
            target->GetControlPoints()[k] = ZevVector4(k, 10.0 * k + targets.size(), 0, 1);
        for (int index : c.indices)
            target->AddControlPointIndex(index);
        ASSERT_TRUE(channel->AddTargetShape(target));
        ASSERT_TRUE(blendShape->AddBlendShapeChannel(channel));
        targets.push_back(target);
    }
    mesh->AddDeformer(blendShape);
    std::vector<ZevAnimLayer*> layers;
    for (const char* stackName : {"walk", "run"}) {
        ZevAnimStack* stack = ZevAnimStack::Create(scene, stackName);
        ZevAnimLayer* layer = ZevAnimLayer::Create(scene, stackName);
        stack->ConnectMember(layer);
        layers.push_back(layer);
    }
    // Only the first stack animates the channels; the second keeps none.
    for (int c = 0; c < 2; ++c) {
        ZevAnimCurve* curve = mesh->GetShapeChannel(0, c, layers[0], true);
        ASSERT_NE(curve, nullptr);
        curve->KeyModifyBegin();
        for (const auto& [seconds, percent] : channels[c].keys) {
            ZevTime time;
            time.SetSeconds(seconds);
            const int index = curve->KeyAdd(time);
            curve->KeySetValue(index, percent);
        }
        curve->KeyModifyEnd();
    }
    ZevGeometryConverter converter(manager);
    ASSERT_TRUE(converter.SplitMeshByMaterial(mesh, false));
    ASSERT_EQ(node->GetNodeAttributeCount(), 3);
    for (int attribute = 1; attribute < 3; ++attribute) {
        ZevMesh* subMesh = SubMesh(attribute);
        ASSERT_NE(subMesh, nullptr);
        ASSERT_EQ(subMesh->GetDeformerCount(ZevDeformer::eBlendShape), 1) << subMesh->GetName();
        auto* subBlendShape = ZevBlendShape::Cast(subMesh->GetDeformer(0, ZevDeformer::eBlendShape));
        ASSERT_EQ(subBlendShape->GetBlendShapeChannelCount(), 2) << subMesh->GetName();
        // Sub-mesh point v is source point k where x = k.
        std::vector<int> toSource;
        for (int v = 0; v < subMesh->GetControlPointsCount(); ++v)
            toSource.push_back(static_cast<int>(std::lround(subMesh->GetControlPointAt(v)[0])));
        for (int c = 0; c < 2; ++c) {
            ZevShape* target = subBlendShape->GetBlendShapeChannel(c)->GetTargetShape(0);
            ASSERT_NE(target, nullptr);
            ASSERT_NE(target, targets[c]);
            ASSERT_EQ(target->GetControlPointsCount(), subMesh->GetControlPointsCount()) << subMesh->GetName();
            for (int v = 0; v < subMesh->GetControlPointsCount(); ++v)
                EXPECT_EQ(target->GetControlPointAt(v), targets[c]->GetControlPointAt(toSource[v]))
                    << subMesh->GetName() << " " << c << " " << v;
            std::vector<int> expected;
            for (int index : channels[c].indices) {
                for (int v = 0; v < static_cast<int>(toSource.size()); ++v)
                    if (toSource[v] == index)
                        expected.push_back(v);
            }
            const int* indices = target->GetControlPointIndices();
            std::vector<int> kept(indices, indices + target->GetControlPointIndicesCount());
            EXPECT_EQ(kept, expected) << subMesh->GetName() << " " << c;

            ZevAnimCurve* curve = subMesh->GetShapeChannel(0, c, layers[0], false);
            ASSERT_NE(curve, nullptr) << subMesh->GetName() << " " << c;
            ASSERT_EQ(curve->KeyGetCount(), static_cast<int>(channels[c].keys.size())) << subMesh->GetName();
            for (int k = 0; k < curve->KeyGetCount(); ++k) {
                EXPECT_DOUBLE_EQ(curve->KeyGetTime(k).GetSeconds(), channels[c].keys[k].first);
                EXPECT_FLOAT_EQ(curve->KeyGetValue(k), channels[c].keys[k].second);
            }
            ZevAnimCurve* still = subMesh->GetShapeChannel(0, c, layers[1], false);
            EXPECT_TRUE(still == nullptr || still->KeyGetCount() == 0) << subMesh->GetName() << " " << c;
        }
    }
    // The source keeps its own targets and animation.
    EXPECT_EQ(targets[0]->GetControlPointIndicesCount(), 2);
    ASSERT_NE(mesh->GetShapeChannel(0, 1, layers[0], false), nullptr);
    EXPECT_EQ(mesh->GetShapeChannel(0, 1, layers[0], false)->GetKeyCount(), 3);
}
