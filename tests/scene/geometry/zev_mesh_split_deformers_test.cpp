/*
 * Follows skin clusters and blend shapes through SplitPoints and MergeDuplicateControlPoints,
 * which renumber the control points they refer to. The fixture attaches both deformers to a
 * two-triangle mesh, with weights and coordinates that reveal the point they came from. The
 * helpers turn clusters and shapes into plain vectors, so each expectation covers values, indices
 * and their order at once. A duplicate map from FindDuplicateControlPoints connects the split with
 * the merge that undoes it.
 */
#include "tests/scene/geometry/mesh_test_world.h"

#include "scene/geometry/zev_layer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using LE = ZevLayerElement;

namespace {

using Entries = std::vector<std::pair<int, double>>;

// Pairs index with weight in stored order, so a comparison also fails when entries are merely
// rearranged.
Entries EntriesOf(const ZevCluster* cluster)
{
    Entries entries;
    for (int k = 0; k < cluster->GetControlPointIndicesCount(); ++k)
        entries.emplace_back(cluster->GetControlPointIndices()[k], cluster->GetControlPointWeights()[k]);
    return entries;
}

// A shape without an index list returns null here, which becomes an empty vector.
std::vector<int> IndicesOf(const ZevShape* shape)
{
    const int* indices = shape->GetControlPointIndices();
    return indices ? std::vector<int>(indices, indices + shape->GetControlPointIndicesCount()) : std::vector<int>();
}

// x alone is enough, since the fixture stores each shape point's label there.
std::vector<double> XsOf(const ZevShape* shape)
{
    std::vector<double> xs;
    for (int i = 0; i < shape->GetControlPointsCount(); ++i)
        xs.push_back(shape->GetControlPointAt(i)[0]);
    return xs;
}

} // namespace

// Two triangles {0,1,2} and {2,1,3}; a skin with two clusters; a blend
// shape whose channel holds a full shape (x = 10 + point, per-point normals
// with z = point, diffuse UVs with u = point) and a shape covering points 1
// and 3 (x = 20, 21).
class MeshSplitDeformersTest : public MeshTestWorld {
protected:
    void SetUp() override
    {
        // The base set-up comes first because everything below uses its manager and mesh.
        MeshTestWorld::SetUp();
        TwoTrianglesWithNormals();

        skin = ZevSkin::Create(manager, "skin");
        first = ZevCluster::Create(manager, "first");
        second = ZevCluster::Create(manager, "second");
        first->AddControlPointIndex(0, 1.0);
        first->AddControlPointIndex(1, 0.5);
        first->AddControlPointIndex(2, 0.25);
        second->AddControlPointIndex(1, 0.5);
        second->AddControlPointIndex(3, 0.75);
        link = ZevNode::Create(manager, "bone");
        // Link and user data play no part in the weights; they let the merge test see that the
        // cluster itself is kept and not replaced.
        first->SetLink(link);
        first->SetUserData("id", "data");
        ASSERT_TRUE(skin->AddCluster(first));
        ASSERT_TRUE(skin->AddCluster(second));
        ASSERT_GE(mesh->AddDeformer(skin), 0);

        full = ZevShape::Create(manager, "full");
        for (int c = 0; c < 4; ++c)
            full->SetControlPointAt(ZevVector4(10 + c, 0, 0), c);
        full->InitNormals(4);
        ZevLayerElementUV* uvs =
            static_cast<ZevLayerElementUV*>(full->GetLayer(0)->CreateLayerElementOfType(LE::UV, true));
        uvs->SetMappingMode(LE::ByControlPoint);
        for (int c = 0; c < 4; ++c) {
            // The normals are labels and not unit vectors: z is the number of the point they
            // belong to.
            full->GetLayer(0)->GetNormals()->GetDirectArray().SetAt(c, ZevVector4(0, 0, c));
            uvs->GetDirectArray().Add(ZevVector2(c, 0));
        }
        partial = ZevShape::Create(manager, "partial");
        partial->SetControlPointAt(ZevVector4(20, 0, 0), 0);
        partial->SetControlPointAt(ZevVector4(21, 0, 0), 1);
        // Shape point i stands for the mesh point at position i of this list, so x = 20 belongs to
        // mesh point 1 and x = 21 to point 3.
        partial->AddControlPointIndex(1);
        partial->AddControlPointIndex(3);
        ZevBlendShape* blendShape = ZevBlendShape::Create(manager, "blend");
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(manager, "channel");
        ASSERT_TRUE(channel->AddTargetShape(full));
        ASSERT_TRUE(channel->AddTargetShape(partial));
        ASSERT_TRUE(blendShape->AddBlendShapeChannel(channel));
        ASSERT_GE(mesh->AddDeformer(blendShape), 0);
    }

    ZevSkin* skin = nullptr;
    ZevCluster* first = nullptr;
    ZevCluster* second = nullptr;
    ZevNode* link = nullptr;
    ZevShape* full = nullptr;
    ZevShape* partial = nullptr;
};

TEST_F(MeshSplitDeformersTest, SplitCopiesCarryTheirOriginsWeightsAndShapeValues)
{
    ASSERT_TRUE(mesh->SplitPoints());
    // The second triangle's 2 and 1 become 4 and 5.
    ASSERT_EQ(mesh->GetControlPointsCount(), 6);
    ASSERT_EQ(mesh->GetPolygonVertex(1, 0), 4);
    ASSERT_EQ(mesh->GetPolygonVertex(1, 1), 5);

    // Copies are appended in the order of the original entries: 1 comes before 2, so its copy 5
    // comes before 4. Each copy takes the full weight; point 1 goes from one entry of 0.5 to two.
    EXPECT_EQ(EntriesOf(first), (Entries{{0, 1.0}, {1, 0.5}, {2, 0.25}, {5, 0.5}, {4, 0.25}}));
    EXPECT_EQ(EntriesOf(second), (Entries{{1, 0.5}, {3, 0.75}, {5, 0.5}}));

    // Points 4 and 5 repeat the values of 2 and 1, hence 12 and then 11 at the end.
    EXPECT_EQ(XsOf(full), (std::vector<double>{10, 11, 12, 13, 12, 11}));
    ZevLayerElementNormal* normals = full->GetLayer(0)->GetNormals();
    ASSERT_EQ(normals->GetMappingMode(), LE::ByControlPoint);
    ASSERT_EQ(normals->GetDirectArray().GetCount(), 6);
    EXPECT_EQ(normals->GetDirectArray().GetAt(4)[2], 2.0);
    EXPECT_EQ(normals->GetDirectArray().GetAt(5)[2], 1.0);
    ZevLayerElementUV* uvs = full->GetLayer(0)->GetUVs();
    ASSERT_EQ(uvs->GetDirectArray().GetCount(), 6);
    EXPECT_EQ(uvs->GetDirectArray().GetAt(4)[0], 2.0);
    EXPECT_EQ(uvs->GetDirectArray().GetAt(3)[0], 3.0);

    // Point 1 is listed and split; point 3 is not split.
    EXPECT_EQ(IndicesOf(partial), (std::vector<int>{1, 3, 5}));
    // The new third entry is the copy of point 1 and repeats its x = 20. Point 4 comes from point
    // 2, which this shape does not list, so nothing is added for it.
    EXPECT_EQ(XsOf(partial), (std::vector<double>{20, 21, 20}));
}

TEST_F(MeshSplitDeformersTest, MergeRestoresClustersAndShapes)
{
    ASSERT_TRUE(mesh->SplitPoints());
    ZevArray<int> map;
    ASSERT_TRUE(mesh->FindDuplicateControlPoints(map));
    ASSERT_TRUE(mesh->MergeDuplicateControlPoints(map));
    ASSERT_EQ(mesh->GetControlPointsCount(), 4);

    // The copies' entries are dropped, not added up: point 1 keeps 0.5 and does not become 1.0.
    EXPECT_EQ(EntriesOf(first), (Entries{{0, 1.0}, {1, 0.5}, {2, 0.25}}));
    EXPECT_EQ(EntriesOf(second), (Entries{{1, 0.5}, {3, 0.75}}));
    EXPECT_EQ(first->GetLink(), link);
    EXPECT_STREQ(first->GetUserData("id").Buffer(), "data");
    EXPECT_EQ(XsOf(full), (std::vector<double>{10, 11, 12, 13}));
    EXPECT_EQ(full->GetLayer(0)->GetNormals()->GetDirectArray().GetCount(), 4);
    EXPECT_EQ(IndicesOf(partial), (std::vector<int>{1, 3}));
    EXPECT_EQ(XsOf(partial), (std::vector<double>{20, 21}));
}

// A merged point that is not the last: later points, cluster entries and
// shape points move down, and an entry only the merged copy had moves to
// the point it merges into.
TEST_F(MeshSplitDeformersTest, MergeRenumbersPastARemovedMiddlePoint)
{
    mesh->Reset();
    Build(6, {{0, 1, 2}, {3, 4, 5}});
    // Points 1 and 3 lie in the same place, so 3 merges into 1, and 4 and 5 move down to 3 and 4.
    const ZevVector4 positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}};
    for (int c = 0; c < 6; ++c)
        mesh->SetControlPointAt(positions[c], c);
    // Each point has exactly one corner and the normals are per control point, the same layout
    // that SplitPoints leaves, so the merge can be accepted.
    ASSERT_TRUE(mesh->GenerateNormals(true, true));
    // Reset cleared the mesh's polygons and layers, but the skin and blend shape must still be
    // attached.
    ASSERT_EQ(mesh->GetDeformerCount(), 2);
    first->SetControlPointCount(0);
    first->AddControlPointIndex(3, 0.3);
    first->AddControlPointIndex(4, 0.4);
    second->SetControlPointCount(0);
    second->AddControlPointIndex(1, 0.1);
    second->AddControlPointIndex(3, 0.3);
    second->AddControlPointIndex(5, 0.5);
    // The full shape has to cover all six points of the rebuilt mesh; 0 to 3 keep their values
    // from SetUp.
    for (int c = 4; c < 6; ++c)
        full->SetControlPointAt(ZevVector4(10 + c, 0, 0), c);
    // Empties the index list while the shape points 20 and 21 stay, as the last check shows; they
    // now stand for mesh points 3 and 5.
    partial->Reset();
    partial->AddControlPointIndex(3);
    partial->AddControlPointIndex(5);

    ZevArray<int> map;
    ASSERT_TRUE(mesh->FindDuplicateControlPoints(map));
    ASSERT_EQ(map[3], 1);
    ASSERT_TRUE(mesh->MergeDuplicateControlPoints(map));
    ASSERT_EQ(mesh->GetControlPointsCount(), 5);
    EXPECT_EQ(mesh->GetPolygonVertex(1, 0), 1);
    EXPECT_EQ(mesh->GetPolygonVertex(1, 2), 4);

    // Point 1 had no entry here, so the 0.3 of point 3 moves to it, and 4 becomes 3.
    EXPECT_EQ(EntriesOf(first), (Entries{{1, 0.3}, {3, 0.4}}));
    // Point 1 already had 0.1, so the 0.3 of point 3 is discarded; 5 becomes 4.
    EXPECT_EQ(EntriesOf(second), (Entries{{1, 0.1}, {4, 0.5}}));
    // The x = 13 of removed point 3 is gone, and 14 and 15 close the gap.
    EXPECT_EQ(XsOf(full), (std::vector<double>{10, 11, 12, 14, 15}));
    EXPECT_EQ(IndicesOf(partial), (std::vector<int>{1, 4}));
    EXPECT_EQ(XsOf(partial), (std::vector<double>{20, 21}));
}

// A mesh not in the split state refuses the merge before any deformer is
// touched.
TEST_F(MeshSplitDeformersTest, RefusedMergeLeavesDeformersAlone)
{
    ZevArray<int> map;
    map.Resize(4);
    for (int i = 0; i < 4; ++i)
        map[i] = i;
    // Maps point 3 to point 0 on a mesh whose triangles still share points 1 and 2, so there is a
    // merge to refuse.
    map[3] = 0;
    EXPECT_FALSE(mesh->MergeDuplicateControlPoints(map));
    EXPECT_EQ(EntriesOf(second), (Entries{{1, 0.5}, {3, 0.75}}));
    EXPECT_EQ(XsOf(full), (std::vector<double>{10, 11, 12, 13}));
}
