// Deformers following a geometry to its converted form: mesh-to-mesh
// mappings (hits and missed points), clusters rebuilt through a mapping,
// target shapes, deform-percent animation, blend-shape removal and
// alternate geometries.

#include "tests/scene/processing/converter/mesh_triangulation_test_support.h"
#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <vector>

namespace {

// Gives each test a fresh scene, along with helpers that add the normals mesh mapping needs, read
// a mapping back as plain pairs, and hang a one-channel blend shape on a geometry.
class DeformerTransferTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }

    // Normals by control point, all the same.
    static void SetPointNormals(ZevMesh* mesh, const std::vector<ZevVector4>& normals)
    {
        // The list is matched to control points by position, so it needs one normal for each point
        // of the mesh.
        ZevLayerElementNormal* element = mesh->CreateElementNormal();
        element->SetMappingMode(ZevLayerElement::ByControlPoint);
        for (const ZevVector4& normal : normals)
            element->GetDirectArray().Add(normal);
    }

    // Relations of a destination element as (source, weight) pairs.
    static std::vector<std::pair<int, double>> Relations(const ZevWeightedMapping& mapping, int destination)
    {
        // Pairs come out in the order the mapping stores them, so comparing with a literal list
        // checks that order as well.
        std::vector<std::pair<int, double>> relations;
        for (int r = 0; r < mapping.GetRelationCount(ZevWeightedMapping::eDestination, destination); ++r) {
            const ZevWeightedMapping::Element& e = mapping.GetRelation(ZevWeightedMapping::eDestination, destination, r);
            relations.push_back({e.mIndex, e.mWeight});
        }
        return relations;
    }

    // Blend shape and channel get the same name. The channel is returned without target shapes,
    // for tests that want to add some.
    ZevBlendShapeChannel* AddBlendShape(ZevGeometry* geometry, const char* name)
    {
        ZevBlendShape* blendShape = ZevBlendShape::Create(manager, name);
        geometry->AddDeformer(blendShape);
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(manager, name);
        blendShape->AddBlendShapeChannel(channel);
        return channel;
    }

    ZevScene* scene = nullptr;
};

// A direction, hence the zero fourth component. The target points lie at z = 1 and the source
// triangles at z = 0, so a ray along this normal runs from target to source.
const ZevVector4 kDown(0, 0, -1, 0);

} // namespace

TEST_F(DeformerTransferTest, MeshMappingHitsCornersAndFillsMissedPointsFromNeighbours)
{
    ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "s"), {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    // d0 above corner 0, d1 above corner 1, d2 beside the triangle at
    // distances 1 and 3 from them.
    ZevMesh* target = BuildTestMesh(ZevMesh::Create(scene, "t"), {{0, 0, 1}, {2, 0, 1}, {-1, 0, 1}}, {{0, 1, 2}});
    SetPointNormals(target, {kDown, kDown, kDown});
    ZevWeightedMapping mapping(3, 3);
    ZevGeometryConverter converter(manager);
    ASSERT_TRUE(converter.BuildMeshToMeshMapping(source, target, &mapping));
    // The ray from d0 meets the triangle exactly at corner 0, so the whole weight goes to that one
    // source point; d1 does the same at corner 1.
    EXPECT_EQ(Relations(mapping, 0), (std::vector<std::pair<int, double>>{{0, 1.0}}));
    EXPECT_EQ(Relations(mapping, 1), (std::vector<std::pair<int, double>>{{1, 1.0}}));
    // The ray from d2 passes x = -1, outside the triangle. The point then takes over the relations
    // of its polygon neighbours, d0 and d1, with shares that follow the distances 1 and 3: 1 / 4
    // for source point 0 and 3 / 4 for source point 1.
    const auto missed = Relations(mapping, 2);
    ASSERT_EQ(missed.size(), 2u);
    EXPECT_EQ(missed[0].first, 0);
    EXPECT_DOUBLE_EQ(missed[0].second, 0.25);
    EXPECT_EQ(missed[1].first, 1);
    EXPECT_DOUBLE_EQ(missed[1].second, 0.75);
}

TEST_F(DeformerTransferTest, MissedPointOnTopOfItsNeighboursSharesTheirRelationsEqually)
{
    ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "s"), {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    // All three points coincide above corner 0, so the distances to the neighbours add up to zero
    // and cannot be used as a divisor.
    ZevMesh* target = BuildTestMesh(ZevMesh::Create(scene, "t"), {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {{0, 1, 2}});
    // The third normal runs parallel to the triangle: a miss, at distance
    // 0 from both neighbours.
    SetPointNormals(target, {kDown, kDown, ZevVector4(1, 0, 0, 0)});
    ZevWeightedMapping mapping(3, 3);
    ZevGeometryConverter converter(manager);
    ASSERT_TRUE(converter.BuildMeshToMeshMapping(source, target, &mapping));
    const auto missed = Relations(mapping, 2);
    // Both neighbours map to source point 0, and their relations are kept side by side instead of
    // being merged: two entries of 0.5 for the same index.
    ASSERT_EQ(missed.size(), 2u);
    for (const auto& relation : missed) {
        EXPECT_EQ(relation.first, 0);
        EXPECT_DOUBLE_EQ(relation.second, 0.5);
    }
}

TEST_F(DeformerTransferTest, MeshMappingRefusesNonTriangleSourcesAndMissingNormals)
{
    ZevMesh* quad = BuildTestMesh(ZevMesh::Create(scene, "q"), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                  {{0, 1, 2, 3}});
    ZevMesh* target = BuildTestMesh(ZevMesh::Create(scene, "t"), {{0.5, 0.5, 1}}, {});
    ZevWeightedMapping mapping(4, 1);
    ZevGeometryConverter converter(manager);
    // Two reasons to refuse hold here, the missing normals and the four-cornered source polygon.
    // Once the normals are set, the polygon alone must be enough.
    EXPECT_FALSE(converter.BuildMeshToMeshMapping(quad, target, &mapping));
    SetPointNormals(target, {kDown});
    EXPECT_FALSE(converter.BuildMeshToMeshMapping(quad, target, &mapping));
    EXPECT_FALSE(converter.BuildMeshToMeshMapping(nullptr, target, &mapping));
    // Without a mapping to fill, the control-point variant refuses as well.
    EXPECT_FALSE(converter.BuildControlPointMapping(quad, target, nullptr, false));
}

TEST_F(DeformerTransferTest, ClustersFollowTheMappingWithTheirLinkMode)
{
    // Target point 2 draws on both source points with weight 1. In mode 1 the sum is divided by
    // the relation weights: (1.0 + 0.5) / 2 = 0.75. In mode 0 the only cluster ends up with the
    // full weight of each point, so 0.5 and 0.75 both become 1.0, and the rebuilt cluster reports
    // mode 2.
    const struct {
        int linkMode;
        int expectedMode;
        std::vector<double> weights;
    } cases[] = {
        {1, 1, {1.0, 0.5, 0.75}},
        {0, 2, {1.0, 1.0, 1.0}},
    };
    for (const auto& c : cases) {
        ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "s"), {{0, 0, 0}, {1, 0, 0}}, {});
        ZevMesh* target = BuildTestMesh(ZevMesh::Create(scene, "t"), {{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}}, {});
        ZevSkin* skin = ZevSkin::Create(manager, "skin");
        source->AddDeformer(skin);
        ZevCluster* cluster = ZevCluster::Create(manager, "c");
        cluster->SetLinkMode(c.linkMode);
        // User data has no part in the weights; it is set to show that a rebuilt cluster keeps
        // more than its indices.
        cluster->SetUserData("id", "text");
        cluster->AddControlPointIndex(0, 1.0);
        cluster->AddControlPointIndex(1, 0.5);
        skin->AddCluster(cluster);
        target->AddDeformer(ZevSkin::Create(manager, "old"));

        // Sized as source points by target points; Add takes the source index, the target index
        // and the weight.
        ZevWeightedMapping mapping(2, 3);
        mapping.Add(0, 0, 1.0);
        mapping.Add(1, 1, 1.0);
        mapping.Add(0, 2, 1.0);
        mapping.Add(1, 2, 1.0);
        ZevGeometryConverter converter(manager);
        converter.TransferSkin(source, target, &mapping);

        ASSERT_EQ(target->GetDeformerCount(ZevDeformer::eSkin), 1) << "mode " << c.linkMode;
        ZevSkin* transferred = ZevSkin::Cast(target->GetDeformer(0, ZevDeformer::eSkin));
        ASSERT_NE(transferred, nullptr);
        // A clone of the source's skin (the stale one went).
        EXPECT_STREQ(transferred->GetName(), "skin");
        ASSERT_EQ(transferred->GetClusterCount(), 1);
        ZevCluster* rebuilt = transferred->GetCluster(0);
        // The rebuilt cluster must be a separate object. Its indices now refer to the target's
        // points, so sharing it would break the source's skin.
        ASSERT_NE(rebuilt, cluster);
        EXPECT_EQ(rebuilt->GetLinkMode(), c.expectedMode);
        EXPECT_STREQ(rebuilt->GetUserData().Buffer(), "text");
        ASSERT_EQ(rebuilt->GetControlPointIndicesCount(), 3);
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(rebuilt->GetControlPointIndices()[d], d);
            EXPECT_DOUBLE_EQ(rebuilt->GetControlPointWeights()[d], c.weights[d]) << "mode " << c.linkMode << ", " << d;
        }
        // The source keeps its own skin.
        EXPECT_EQ(skin->GetCluster(0), cluster);
    }
}

TEST_F(DeformerTransferTest, LastRelationSumAndClusterMapping)
{
    ZevGeometryConverter converter(manager);
    ZevWeightedMapping empty(0, 0);
    // With no relations to sum, the value passed in comes back unchanged.
    EXPECT_EQ(converter.GetLastRelationSum(7.0, empty), 7.0);
    ZevWeightedMapping mapping(2, 2);
    mapping.Add(0, 1, -0.25);
    mapping.Add(1, 1, 0.5);
    // Absolute values are added, 0.25 + 0.5 = 0.75; a signed sum would give 0.25. Both relations
    // belong to destination 1, the last one.
    EXPECT_DOUBLE_EQ(converter.GetLastRelationSum(7.0, mapping), 0.75);

    ZevCluster* cluster = ZevCluster::Create(manager, "c");
    cluster->AddControlPointIndex(1, 0.5);
    ZevArray<ZevCluster*> clusters;
    clusters.Add(cluster);
    // Here the sources are clusters and the destinations control points. The cluster at position 0
    // holds point 1 with weight 0.5, which becomes the relation (0, 0.5) on destination 1.
    ZevWeightedMapping clusterMapping(1, 2);
    // The array passed in is returned by reference, not as a copy.
    EXPECT_EQ(&converter.FillClusterMapping(clusters, &clusterMapping), &clusters);
    EXPECT_EQ(Relations(clusterMapping, 1), (std::vector<std::pair<int, double>>{{0, 0.5}}));
}

TEST_F(DeformerTransferTest, ShapesGoToANewBlendShapeNamedLikeTheSource)
{
    ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "s"), {{0, 0, 0}, {1, 0, 0}}, {});
    ZevMesh* target = BuildTestMesh(ZevMesh::Create(scene, "t"), {{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}}, {});
    ZevBlendShapeChannel* channel = AddBlendShape(source, "smile");
    ZevShape* shape = ZevShape::Create(manager, "open");
    // A target shape has one point for each point of its geometry: two here, and three once mapped
    // to the target.
    shape->InitControlPoints(2);
    shape->SetControlPointAt(ZevVector4(0, 2, 0, 1), 0);
    shape->SetControlPointAt(ZevVector4(1, 4, 0, 1), 1);
    channel->AddTargetShape(shape, 80.0);
    ZevWeightedMapping mapping(2, 3);
    mapping.Add(0, 0, 1.0);
    mapping.Add(1, 1, 1.0);
    // Target point 2 lies halfway between the source points and takes half of each.
    mapping.Add(0, 2, 0.5);
    mapping.Add(1, 2, 0.5);
    ZevGeometryConverter converter(manager);
    converter.TransferShapes(source, target, &mapping);

    ZevBlendShape* blendShape = ZevBlendShape::Cast(target->GetDeformer(0, ZevDeformer::eBlendShape));
    ASSERT_NE(blendShape, nullptr);
    EXPECT_STREQ(blendShape->GetName(), "smile");
    ASSERT_EQ(blendShape->GetBlendShapeChannelCount(), 1);
    ZevBlendShapeChannel* copied = blendShape->GetBlendShapeChannel(0);
    EXPECT_STREQ(copied->GetName(), "smile");
    ASSERT_EQ(copied->GetTargetShapeCount(), 1);
    // The full weight belongs to the channel rather than the shape, so it has to be carried over
    // separately.
    EXPECT_EQ(copied->GetTargetShapeFullWeights()[0], 80.0);
    ZevShape* mapped = copied->GetTargetShape(0);
    ASSERT_EQ(mapped->GetControlPointsCount(), 3);
    // Half of each source point's y: 0.5 * 2 + 0.5 * 4 = 3.
    EXPECT_EQ(mapped->GetControlPoints()[2][1], 3.0);
    EXPECT_EQ(mapped->GetControlPoints()[2][3], 1.0);
}

TEST_F(DeformerTransferTest, RemovingBlendShapesKeepsACurveAnotherNodeUses)
{
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "layer");
    stack->ConnectMember(layer);
    ZevMesh* mesh = BuildTestMesh(ZevMesh::Create(scene, "m"), {{0, 0, 0}}, {});
    ZevMesh* other = BuildTestMesh(ZevMesh::Create(scene, "o"), {{0, 0, 0}}, {});
    AddBlendShape(mesh, "a");
    ZevBlendShape* first = ZevBlendShape::Cast(mesh->GetDeformer(0, ZevDeformer::eBlendShape));
    // A second channel on the same blend shape gives the removal one curve that is used elsewhere
    // and one that is not.
    ZevBlendShapeChannel* second = ZevBlendShapeChannel::Create(manager, "b");
    first->AddBlendShapeChannel(second);
    AddBlendShape(other, "c");
    // The last argument asks for the curve to be created if the channel has none, so each of these
    // calls adds a curve to the scene.
    ZevAnimCurve* shared = mesh->GetShapeChannel(0, 0, layer, true);
    ZevAnimCurve* own = mesh->GetShapeChannel(0, 1, layer, true);
    ZevAnimCurve* keeper = other->GetShapeChannel(0, 0, layer, true);
    ASSERT_TRUE(shared && own && keeper);
    ZevAnimCurveNode* otherNode = ZevBlendShape::Cast(other->GetDeformer(0, ZevDeformer::eBlendShape))
                                      ->GetBlendShapeChannel(0)
                                      ->DeformPercent.GetCurveNode(layer);
    ASSERT_NE(otherNode, nullptr);
    // The shared curve now feeds two curve nodes. On the other mesh's node it joins the keeper on
    // channel 0, as the second curve there.
    ASSERT_TRUE(otherNode->ConnectToChannel(shared, 0u));
    // Counting the scene's curves shows whether a curve was destroyed, which looking at the mesh
    // could not tell once its blend shape is gone.
    const ZevCriteria curves = ZevCriteria::ObjectType(ZevAnimCurve::ClassId);
    const int before = scene->GetRootProperty().GetSrcObjectCount(curves);

    ZevGeometryConverter converter(manager);
    converter.RemoveBlendShapes(mesh, true);
    EXPECT_EQ(mesh->GetDeformerCount(ZevDeformer::eBlendShape), 0);
    // Only the curve used by nothing else goes. Destroying the shared one too would lower the
    // count by two and take animation away from the other mesh.
    EXPECT_EQ(scene->GetRootProperty().GetSrcObjectCount(curves), before - 1);
    // The other node keeps both curves in their old order, keeper first.
    EXPECT_EQ(otherNode->GetCurve(0u, 1u), shared);
    EXPECT_EQ(otherNode->GetCurve(0u, 0u), keeper);
}

TEST_F(DeformerTransferTest, TriangulationCarriesDeformPercentAnimation)
{
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "layer");
    stack->ConnectMember(layer);
    ZevMesh* mesh = BuildTestMesh(ZevMesh::Create(scene, "m"), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                  {{0, 1, 2, 3}});
    ZevNode* node = ZevNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    node->AddNodeAttribute(mesh);
    AddBlendShape(mesh, "a");
    ZevBlendShapeChannel* still = ZevBlendShapeChannel::Create(manager, "still");
    ZevBlendShape::Cast(mesh->GetDeformer(0, ZevDeformer::eBlendShape))->AddBlendShapeChannel(still);
    // This channel has a fixed percent and no curve of its own, so it shows that plain values are
    // carried over as well as animation.
    still->DeformPercent.Set(40.0);
    ZevAnimCurve* curve = mesh->GetShapeChannel(0, 0, layer, true);
    curve->KeyAdd(ZevTime(0));
    curve->KeyAdd(ZevTime(100));
    // Only the second key gets a value, and that is the one compared after the conversion.
    curve->KeySetValue(1, 60.0f);

    ZevGeometryConverter converter(manager);
    ZevMesh* result = ZevMesh::Cast(converter.TriangulateAttribute(mesh, true, false));
    ASSERT_NE(result, nullptr);
    // The triangulated mesh takes the old one's place on the node.
    EXPECT_EQ(node->GetNodeAttribute(), result);
    // Passing false means no curve is created on request, so a curve found here must have been
    // copied by the conversion.
    ZevAnimCurve* copied = result->GetShapeChannel(0, 0, layer, false);
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->KeyGetCount(), 2);
    EXPECT_EQ(copied->KeyGetValue(1), 60.0f);
    EXPECT_EQ(result->GetBlendShapeChannelPercent(0, 1), 40.0);
}

TEST_F(DeformerTransferTest, AlternateGeometryCarriesItsMappingAndDeformers)
{
    ZevMesh* source = BuildTestMesh(ZevMesh::Create(scene, "s"), {{0, 0, 0}, {1, 0, 0}}, {});
    ZevMesh* alternate = BuildTestMesh(ZevMesh::Create(scene, "a"), {{0, 0, 0}, {1, 0, 0}}, {});
    ZevNode* node = ZevNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    node->AddNodeAttribute(source);
    ZevSkin* skin = ZevSkin::Create(manager, "skin");
    source->AddDeformer(skin);
    ZevCluster* cluster = ZevCluster::Create(manager, "c");
    cluster->SetLinkMode(1);
    // Only point 1 is weighted, so point 0 should not appear in the transferred cluster.
    cluster->AddControlPointIndex(1, 0.5);
    skin->AddCluster(cluster);
    ZevWeightedMapping mapping(2, 2);
    mapping.Add(0, 0, 1.0);
    mapping.Add(1, 1, 1.0);

    ZevGeometryConverter converter(manager);
    // Before the alternate is attached its deformers cannot be converted, so the order of these
    // two calls matters.
    EXPECT_FALSE(converter.ConvertDeformersToAlternate(node, source, alternate));
    ASSERT_TRUE(converter.AttachAlternateGeometry(node, source, alternate, &mapping, true));
    // The alternate is added beside the source, which stays the node's current attribute.
    EXPECT_EQ(node->GetNodeAttribute(), source);
    EXPECT_EQ(node->GetNodeAttributeCount(), 2);
    // The alternate itself records the geometry it came from and the mapping between them.
    ZevGeometryWeightedMap* map = alternate->GetSourceGeometryWeightedMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetSourceGeometry(), source);
    ASSERT_NE(map->GetValues(), nullptr);
    EXPECT_EQ(map->GetValues()->GetElementCount(ZevWeightedMapping::eDestination), 2);
    // With true as its last argument, attaching also transfers the deformers, so no separate
    // conversion call is needed.
    ZevSkin* transferred = ZevSkin::Cast(alternate->GetDeformer(0, ZevDeformer::eSkin));
    ASSERT_NE(transferred, nullptr);
    ASSERT_EQ(transferred->GetClusterCount(), 1);
    EXPECT_EQ(transferred->GetCluster(0)->GetControlPointIndicesCount(), 1);

    // Held already: refused, nothing added.
    EXPECT_FALSE(converter.AttachAlternateGeometry(node, source, alternate, &mapping, false));
    EXPECT_EQ(node->GetNodeAttributeCount(), 2);
}
