// Node queries built on evaluation: the global box of the meshes, ray hits
// on triangle meshes, and the span of the keys below a node.

#include "tests/scene/animation/layered_scene.h"

#include "scene/core/zev_new_array.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node_deformation.h"

#include <cfloat>
#include <cmath>

namespace {

class NodeQueriesTest : public LayeredSceneTest {
protected:
    // Builds a mesh from literal points and polygons and attaches it to the node. The point count
    // is set first, since the points are then written by index. The helper does not check vertex
    // numbers against that count, which lets a test pass a bad one on purpose.
    ZevMesh* AddMesh(ZevNode* node, std::initializer_list<ZevVector4> points,
                     std::initializer_list<std::initializer_list<int>> polygons)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
        mesh->InitControlPoints(static_cast<int>(points.size()));
        int index = 0;
        for (const ZevVector4& point : points)
            mesh->SetControlPointAt(point, index++);
        for (const auto& polygon : polygons) {
            mesh->BeginPolygon();
            for (int vertex : polygon)
                mesh->AddPolygon(vertex);
            mesh->EndPolygon();
        }
        node->AddNodeAttribute(mesh);
        return mesh;
    }

    // Not a real box but one triangle through two opposite corners and the centre, enough to give
    // the mesh the bounds -1 to 1 on each axis.
    ZevMesh* AddUnitBox(ZevNode* node)
    {
        return AddMesh(node, {ZevVector4(-1.0, -1.0, -1.0), ZevVector4(1.0, 1.0, 1.0), ZevVector4(0.0, 0.0, 0.0)},
                       {{0, 1, 2}});
    }

    // A triangle in the plane z = 0 around the origin, facing +Z.
    ZevMesh* AddFloor(ZevNode* node)
    {
        // The order of the corners decides the facing: the edges (2, 0, 0) and (1, 2, 0) have the
        // cross product (0, 0, 4), which points to +Z. Swapping two corners would turn the culling
        // results around.
        return AddMesh(node, {ZevVector4(-1.0, -1.0, 0.0), ZevVector4(1.0, -1.0, 0.0), ZevVector4(0.0, 1.0, 0.0)},
                       {{0, 1, 2}});
    }
};

// Finite on purpose: at the infinite time the skin is left out, as one test below checks.
const ZevTime kQueryTime(500);

// Moves every point by (0, 0, 10), as a skin would, into global space.
bool LiftPoints(ZevNode&, ZevGeometry&, ZevVector4* points, int count, const ZevTime&, bool, bool applySkin)
{
    // Returning false goes with untouched points; true says that they have been moved and are
    // global now.
    if (!applySkin)
        return false;
    for (int i = 0; i < count; ++i)
        points[i][2] += 10.0;
    return true;
}

// Installs a deformation hook for one scope. The hook is shared by the whole program, so it has to
// be put back for the tests that follow, and the destructor does that even when a fatal check
// leaves the test early.
class ScopedDeformationHook {
public:
    // The old hook is saved in the initializer, before the body replaces it. The other way round,
    // the destructor would put back the test's own hook.
    explicit ScopedDeformationHook(ZevGeometryDeformationHook hook) : mSaved(ZevGetGeometryDeformationHook())
    {
        ZevSetGeometryDeformationHook(hook);
    }
    ~ScopedDeformationHook() { ZevSetGeometryDeformationHook(mSaved); }

private:
    ZevGeometryDeformationHook mSaved;
};

} // namespace

TEST_F(NodeQueriesTest, UnitBoxUnderTheIdentity)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    AddUnitBox(node);
    // The odd start value shows that the query writes the centre and does not merely leave a zero
    // in place.
    ZevVector4 min, max, center(9.0, 9.0, 9.0, 9.0);
    ASSERT_TRUE(node->EvaluateGlobalBoundingBoxMinMaxCenter(min, max, center, kQueryTime));
    // The corners come back with 0 in the fourth component, unlike a ray hit, which has 1 there.
    EXPECT_EQ(min, ZevVector4(-1.0, -1.0, -1.0, 0.0));
    EXPECT_EQ(max, ZevVector4(1.0, 1.0, 1.0, 0.0));
    EXPECT_EQ(center, ZevVector4(0.0, 0.0, 0.0, 0.0));
}

// The two extreme points alone would not do: turned by 45 degrees, (1, 1) lands at (0, 1.414), so
// both have x = 0. The corner (1, -1) of the local box lands at (1.414, 0), and it is this corner
// that gives the width expected here.
TEST_F(NodeQueriesTest, ARotatedBoxBoundsAllEightCorners)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    AddUnitBox(node);
    node->LclRotation.Set(ZevDouble3(0.0, 0.0, 45.0));
    ZevVector4 min, max, center;
    ASSERT_TRUE(node->EvaluateGlobalBoundingBoxMinMaxCenter(min, max, center, kQueryTime));
    EXPECT_TRUE(Near(min, -std::sqrt(2.0), -std::sqrt(2.0), -1.0, 1e-12));
    EXPECT_TRUE(Near(max, std::sqrt(2.0), std::sqrt(2.0), 1.0, 1e-12));
}

// The node moves by 10 in y and the geometric offset adds 2 in z, for both meshes. The box becomes
// (-1, 9, 1) to (1, 11, 3), the triangle (4, 10, 2) to (5, 11, 2). Together they span (-1, 9, 1)
// to (5, 11, 3), with the centre at (2, 10, 2).
TEST_F(NodeQueriesTest, GeometricOffsetsAndSeveralMeshesWidenTheBox)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    AddUnitBox(node);
    AddMesh(node, {ZevVector4(4.0, 0.0, 0.0), ZevVector4(5.0, 0.0, 0.0), ZevVector4(5.0, 1.0, 0.0)}, {{0, 1, 2}});
    node->LclTranslation.Set(ZevDouble3(0.0, 10.0, 0.0));
    node->SetGeometricTranslation(0, ZevVector4(0.0, 0.0, 2.0));
    ZevVector4 min, max, center;
    ASSERT_TRUE(node->EvaluateGlobalBoundingBoxMinMaxCenter(min, max, center, kQueryTime));
    EXPECT_TRUE(Near(min, -1.0, 9.0, 1.0));
    EXPECT_TRUE(Near(max, 5.0, 11.0, 3.0));
    EXPECT_TRUE(Near(center, 2.0, 10.0, 2.0));
}

TEST_F(NodeQueriesTest, WithoutAMeshTheBoxIsRefusedAndLeftAtItsStart)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevVector4 min, max, center(3.0, 3.0, 3.0, 3.0);
    EXPECT_FALSE(node->EvaluateGlobalBoundingBoxMinMaxCenter(min, max, center, kQueryTime));
    // The minimum starts at the largest value and the maximum at the smallest, so that the first
    // real point replaces both. With no mesh they stay crossed, and a caller has to look at the
    // result before using them. The centre is set to zero even so.
    EXPECT_EQ(min, ZevVector4(DBL_MAX, DBL_MAX, DBL_MAX, 0.0));
    EXPECT_EQ(max, ZevVector4(-DBL_MAX, -DBL_MAX, -DBL_MAX, 0.0));
    EXPECT_EQ(center, ZevVector4(0.0, 0.0, 0.0, 0.0));
}

TEST_F(NodeQueriesTest, SkinnedPointsComeFromTheDeformationHookAlreadyGlobal)
{
    ScopedDeformationHook hook(&LiftPoints);
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevMesh* mesh = AddUnitBox(node);
    // Both meshes hang on the same node, and only the first one gets a skin, so one query shows
    // both treatments side by side.
    ZevMesh* plain = AddUnitBox(node);
    ASSERT_GE(mesh->AddDeformer(ZevSkin::Create(scene, "skin")), 0);
    node->LclTranslation.Set(ZevDouble3(100.0, 0.0, 0.0));
    ZevVector4 min, max, center;
    ASSERT_TRUE(node->EvaluateGlobalBoundingBoxMinMaxCenter(min, max, center, kQueryTime));
    // The skinned box is not moved again by the node; the plain one is.
    EXPECT_TRUE(Near(min, -1.0, -1.0, -1.0));
    // The skinned box reaches from (-1, -1, 9) to (1, 1, 11), the plain one from (99, -1, -1) to
    // (101, 1, 1). The x of 101 comes from the plain mesh, the z of 11 from the hook.
    EXPECT_TRUE(Near(max, 101.0, 1.0, 11.0));

    // At the infinite time nothing deforms.
    ASSERT_TRUE(node->EvaluateGlobalBoundingBoxMinMaxCenter(min, max, center, ZevTime(ZevTime::kInfinite)));
    // Without the skin both boxes are placed by the node, so the smallest x is -1 + 100.
    EXPECT_TRUE(Near(min, 99.0, -1.0, -1.0));

    // Points for the ray query: skinned ones as the hook leaves them.
    ZevVector4* points = ZevNewArray<ZevVector4>(3);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(ZevArrayCount(points), 3);
    for (int i = 0; i < 3; ++i)
        points[i] = mesh->GetControlPoints()[i];
    ZevEvaluateDeformedPoints(points, node, mesh, kQueryTime);
    // Point 1 starts at (1, 1, 1). The hook lifts it by 10, and the node's 100 in x is not added.
    EXPECT_TRUE(Near(points[1], 1.0, 1.0, 11.0));
    for (int i = 0; i < 3; ++i)
        points[i] = plain->GetControlPoints()[i];
    ZevEvaluateDeformedPoints(points, node, plain, kQueryTime);
    // The same start point without a skin: the node's translation applies and the hook's lift does
    // not.
    EXPECT_TRUE(Near(points[1], 101.0, 1.0, 1.0));
    ZevDeleteArray(points);
}

// A skin with no hook to evaluate it counts as no deformation: the points are treated as local and
// moved by the node, so x starts at -1 + 100 and not at -1.
TEST_F(NodeQueriesTest, WithoutADeformationEvaluatorSkinnedMeshesStayWhereTheNodePutsThem)
{
    ScopedDeformationHook hook(nullptr);
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevMesh* mesh = AddUnitBox(node);
    ASSERT_GE(mesh->AddDeformer(ZevSkin::Create(scene, "skin")), 0);
    node->LclTranslation.Set(ZevDouble3(100.0, 0.0, 0.0));
    ZevVector4 min, max, center;
    ASSERT_TRUE(node->EvaluateGlobalBoundingBoxMinMaxCenter(min, max, center, kQueryTime));
    EXPECT_TRUE(Near(min, 99.0, -1.0, -1.0));
}

TEST_F(NodeQueriesTest, ARayHitsTheNearestTriangleFacingIt)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    AddFloor(node);
    const ZevVector4 origin(0.0, 0.0, 5.0);
    const ZevVector4 down(0.0, 0.0, -1.0);
    ZevVector4 hit(7.0, 7.0, 7.0, 7.0);
    ASSERT_TRUE(node->EvaluateRayIntersection(hit, origin, down, false, kQueryTime));
    EXPECT_EQ(hit, ZevVector4(0.0, 0.0, 0.0, 1.0));
    // Culling makes no difference here, since the ray runs down onto a triangle that faces up.
    EXPECT_TRUE(node->EvaluateRayIntersection(hit, origin, down, true, kQueryTime));

    // From below the triangle faces away: culled, else hit.
    const ZevVector4 below(0.0, 0.0, -5.0);
    const ZevVector4 up(0.0, 0.0, 1.0);
    EXPECT_TRUE(node->EvaluateRayIntersection(hit, below, up, false, kQueryTime));
    // Reset because the call before has written a hit. The check below then proves that a miss
    // leaves the caller's point alone.
    hit = ZevVector4(7.0, 7.0, 7.0, 7.0);
    EXPECT_FALSE(node->EvaluateRayIntersection(hit, below, up, true, kQueryTime));
    EXPECT_EQ(hit, ZevVector4(7.0, 7.0, 7.0, 7.0));

    // Parallel, pointing away, or missing beside the triangle.
    EXPECT_FALSE(node->EvaluateRayIntersection(hit, origin, ZevVector4(1.0, 0.0, 0.0), false, kQueryTime));
    EXPECT_FALSE(node->EvaluateRayIntersection(hit, origin, up, false, kQueryTime));
    // This ray does cross the plane z = 0, but at (5, 5), outside the triangle.
    EXPECT_FALSE(node->EvaluateRayIntersection(hit, ZevVector4(5.0, 5.0, 5.0), down, false, kQueryTime));

    // A second, nearer triangle wins; the node's transform moves both.
    AddMesh(node, {ZevVector4(-1.0, -1.0, 2.0), ZevVector4(1.0, -1.0, 2.0), ZevVector4(0.0, 1.0, 2.0)}, {{0, 1, 2}});
    // The shift by 1 puts the triangles at z = 1 and z = 3. Coming down from 10, the ray meets 3
    // first, although that mesh was added last.
    node->LclTranslation.Set(ZevDouble3(0.0, 0.0, 1.0));
    ASSERT_TRUE(node->EvaluateRayIntersection(hit, ZevVector4(0.0, 0.0, 10.0), down, false, kQueryTime));
    EXPECT_EQ(hit, ZevVector4(0.0, 0.0, 3.0, 1.0));
}

// The ray runs down the z axis, straight through the middle of the quad, so the miss is due to its
// four corners and not to its position. In the second mesh the vertex number 7 lies beyond the
// three points, and the polygon has to be passed over without reading there.
TEST_F(NodeQueriesTest, QuadsAndBadIndicesAreSkipped)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    AddMesh(node,
            {ZevVector4(-1.0, -1.0, 0.0), ZevVector4(1.0, -1.0, 0.0), ZevVector4(1.0, 1.0, 0.0),
             ZevVector4(-1.0, 1.0, 0.0)},
            {{0, 1, 2, 3}});
    ZevVector4 hit;
    const ZevVector4 origin(0.0, 0.0, 5.0);
    const ZevVector4 down(0.0, 0.0, -1.0);
    EXPECT_FALSE(node->EvaluateRayIntersection(hit, origin, down, false, kQueryTime));

    ZevNode* broken = ZevNode::Create(scene, "broken");
    AddMesh(broken, {ZevVector4(-1.0, -1.0, 0.0), ZevVector4(1.0, -1.0, 0.0), ZevVector4(0.0, 1.0, 0.0)},
            {{0, 1, 7}});
    EXPECT_FALSE(broken->EvaluateRayIntersection(hit, origin, down, false, kQueryTime));
}

TEST_F(NodeQueriesTest, TheAnimationIntervalGathersTheSubtree)
{
    ZevNode* parent = ZevNode::Create(scene, "parent");
    ZevNode* child = ZevNode::Create(scene, "child");
    parent->AddChild(child);
    ZevTimeSpan span;
    EXPECT_FALSE(parent->GetAnimationInterval(span));
    // An empty result is a span turned inside out, from plus to minus infinity, so that the first
    // key found replaces both ends. Callers must rely on the returned false.
    EXPECT_EQ(span.GetStart().Get(), ZevTime::kInfinite);
    EXPECT_EQ(span.GetStop().Get(), ZevTime::kMinusInfinite);

    ZevAnimLayer* base = AddLayer("base");
    // A layer alone is not enough; without keys the answer stays false.
    EXPECT_FALSE(parent->GetAnimationInterval(span));
    // The child is animated and the parent is asked, so the keys at 20 and 80 are found only by
    // going down the tree.
    ZevAnimCurveNode* moving = Animate(child->LclTranslation, base, 0.0, 0.0, 0.0);
    Key(moving, 1, {{20, 0.0f}, {80, 1.0f}});
    ASSERT_TRUE(parent->GetAnimationInterval(span));
    EXPECT_EQ(span.GetStart().Get(), 20);
    EXPECT_EQ(span.GetStop().Get(), 80);
    // The keys are still there, so both refusals come from the last argument: 1 and -1 name no
    // usable layer.
    EXPECT_FALSE(parent->GetAnimationInterval(span, stack, 1));
    EXPECT_FALSE(parent->GetAnimationInterval(span, stack, -1));
}
