// Conversions between the NURBS classes: transposed copies with their
// skins, shapes and curves on the surface, the surface-to-NURBS direction
// with and without "FlipNormals", and the swap of a shared attribute.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <vector>

namespace {

// Runs the converter over a small grid in which u and v differ in count, order, form, step and
// knots, so that a missed or doubled exchange shows up in a plain comparison. Skins, shape targets
// and trim curves are hung on the grid to follow what happens to data that refers to control
// points by index or by parameter. The later tests move from copying geometry to replacing it on
// nodes and finally across a whole scene. SetUp makes a new scene for each test, and everything
// the helpers create goes into it.
class SurfaceConversionTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }

    // Point (u, v) holds (u, v, 10u + v); orders 3 x 2, knots counting up.
    template <typename Surface>
    Surface* Grid3x2(const char* name)
    {
        // Serves both NURBS classes, since they share these setters and enumerator names. The
        // result has 3 points in u and 2 in v, open in u and periodic in v.
        Surface* surface = Surface::Create(scene, name);
        surface->SetOrder(3, 2);
        surface->InitControlPoints(3, Surface::eOpen, 2, Surface::ePeriodic);
        surface->SetStep(5, 7);
        // u runs fastest, so point (u, v) sits at index v * 3 + u; for example (1, 1) is index 4
        // and holds (1, 1, 11). The weight 1 + u differs from 1 for most points, which lets a test
        // see whether a conversion resets it.
        for (int v = 0; v < 2; ++v)
            for (int u = 0; u < 3; ++u)
                surface->GetControlPoints()[v * 3 + u] = ZevVector4(u, v, 10 * u + v, 1.0 + u);
        for (int k = 0; k < surface->GetUKnotCount(); ++k)
            surface->GetUKnotVector()[k] = k;
        // V knots start at 100 and U knots at 0, so the first knot alone tells which direction a
        // vector came from.
        for (int k = 0; k < surface->GetVKnotCount(); ++k)
            surface->GetVKnotVector()[k] = 100 + k;
        return surface;
    }

    ZevCluster* AddSkinCluster(ZevGeometry* geometry, std::initializer_list<int> indices)
    {
        // The indices are stored in the order given, so tests can compare them by position after a
        // copy. Each one gets the weight 0.5.
        ZevSkin* skin = ZevSkin::Create(scene, "skin");
        ZevCluster* cluster = ZevCluster::Create(scene, "cluster");
        for (int index : indices)
            cluster->AddControlPointIndex(index, 0.5);
        skin->AddCluster(cluster);
        geometry->AddDeformer(skin);
        return cluster;
    }

    ZevShape* AddShapeTarget(ZevGeometry* geometry)
    {
        ZevBlendShape* blendShape = ZevBlendShape::Create(scene, "blend");
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, "channel");
        ZevShape* shape = ZevShape::Create(scene, "shape");
        // Six points match the 3 x 2 grid; a geometry of another size has to resize the returned
        // shape. x holds the point's index for tracing a reordering, and the weight 0 is what the
        // weight-fixing tests rely on.
        shape->InitControlPoints(6);
        for (int k = 0; k < 6; ++k)
            shape->GetControlPoints()[k] = ZevVector4(k, 0, 0, 0.0);
        geometry->AddDeformer(blendShape);
        blendShape->AddBlendShapeChannel(channel);
        channel->AddTargetShape(shape);
        return shape;
    }

    static ZevShape* FirstTarget(ZevGeometry* geometry)
    {
        // Reads back the first channel's first target, so the geometry must carry a blend shape
        // set up as in AddShapeTarget.
        auto* blendShape = static_cast<ZevBlendShape*>(geometry->GetDeformer(0, ZevDeformer::eBlendShape));
        return blendShape->GetBlendShapeChannel(0)->GetTargetShape(0);
    }

    static ZevCluster* FirstCluster(ZevGeometry* geometry)
    {
        // Looks the cluster up through the geometry, so that calling it on a copy and on its
        // source shows whether the two share a skin.
        return static_cast<ZevSkin*>(geometry->GetDeformer(0, ZevDeformer::eSkin))->GetCluster(0);
    }

    ZevScene* scene = nullptr;
};

} // namespace

TEST_F(SurfaceConversionTest, TransposedNurbsCopyExchangesDirectionsSkinAndShapes)
{
    ZevGeometryConverter converter(manager);
    ZevNurbs* source = Grid3x2<ZevNurbs>("source");
    AddSkinCluster(source, {4, 1});
    AddShapeTarget(source);
    // A multiplicity set in u only has to turn up in v of the copy.
    source->GetUMultiplicityVector()[0] = 3;

    // The first flag exchanges the directions of the surface itself, the second re-sorts the skin
    // indices and shape targets to match. Both are needed for a consistent transposed copy.
    ZevNurbs* copy = converter.CopyNurbsTransposed(source, true, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetUCount(), 2);
    EXPECT_EQ(copy->GetVCount(), 3);
    EXPECT_EQ(copy->GetUOrder(), 2);
    EXPECT_EQ(copy->GetVOrder(), 3);
    EXPECT_EQ(copy->GetUStep(), 7);
    EXPECT_EQ(copy->GetNurbsUType(), ZevNurbs::ePeriodic);
    EXPECT_EQ(copy->GetNurbsVType(), ZevNurbs::eOpen);
    EXPECT_DOUBLE_EQ(copy->GetUKnotVector()[0], 100.0);
    EXPECT_DOUBLE_EQ(copy->GetVKnotVector()[5], 5.0);
    EXPECT_EQ(copy->GetVMultiplicityVector()[0], 3);
    // Old point 1 (u = 1, v = 0) is new index 2; every point keeps its value.
    EXPECT_EQ(copy->GetControlPointAt(2), source->GetControlPointAt(1));
    // The copy is 2 points wide in u, so the old (u, v) at v * 3 + u moves to u * 2 + v.
    for (int u = 0; u < 3; ++u)
        for (int v = 0; v < 2; ++v)
            EXPECT_EQ(copy->GetControlPointAt(u * 2 + v), source->GetControlPointAt(v * 3 + u));
    // Cluster index 4 (u = 1, v = 1) becomes 1 + 2 * 1 = 3; the source keeps its own.
    EXPECT_EQ(FirstCluster(copy)->GetControlPointIndices()[0], 3);
    // Old index 1 is u = 1, v = 0 and becomes 0 + 2 * 1 = 2.
    EXPECT_EQ(FirstCluster(copy)->GetControlPointIndices()[1], 2);
    EXPECT_EQ(FirstCluster(source)->GetControlPointIndices()[0], 4);
    // Shape target transposed with the copy's counts: new i * 2 + j = old i + j * 3.
    EXPECT_DOUBLE_EQ(FirstTarget(copy)->GetControlPointAt(1)[0], 3.0);
    // The source's target still has its own order, so the copy received a shape of its own.
    EXPECT_DOUBLE_EQ(FirstTarget(source)->GetControlPointAt(1)[0], 1.0);
}

TEST_F(SurfaceConversionTest, SwapLinksAloneKeepsThePointOrder)
{
    ZevGeometryConverter converter(manager);
    ZevNurbs* source = Grid3x2<ZevNurbs>("source");
    AddSkinCluster(source, {4});
    AddShapeTarget(source);
    // With only the second flag the counts and points stay as they are, while the links are still
    // re-sorted.
    ZevNurbs* copy = converter.CopyNurbsTransposed(source, false, true);
    EXPECT_EQ(copy->GetUCount(), 3);
    EXPECT_EQ(copy->GetControlPointAt(1), source->GetControlPointAt(1));
    // Index 4 becomes 3 just as in the full transpose, although the surface's own points did not
    // move.
    EXPECT_EQ(FirstCluster(copy)->GetControlPointIndices()[0], 3);
    // Transposed with the unchanged counts (U 3, V 2): new 1 = old 0 + 1 * 2.
    EXPECT_DOUBLE_EQ(FirstTarget(copy)->GetControlPointAt(1)[0], 2.0);

    // With neither flag the skin is carried over and its index 4 stays.
    ZevNurbs* plain = converter.CopyNurbsTransposed(source, false, false);
    EXPECT_EQ(FirstCluster(plain)->GetControlPointIndices()[0], 4);
    EXPECT_EQ(converter.CopyNurbsTransposed(nullptr, true, true), nullptr);
}

TEST_F(SurfaceConversionTest, SurfaceToNurbsTransposesUnlessFlipNormalsIsSet)
{
    ZevGeometryConverter converter(manager);
    // "FlipNormals" decides the direction: a cleared flag transposes the grid to 2 points in u, a
    // set flag keeps the 3.
    for (bool flip : {false, true}) {
        ZevNurbsSurface* surface = Grid3x2<ZevNurbsSurface>("surface");
        surface->SetFlipNormals(flip);
        ZevNurbs* nurbs = converter.MakeNurbsFromNurbsSurface(surface);
        ASSERT_NE(nurbs, nullptr);
        EXPECT_STREQ(nurbs->GetName(), "surface");
        EXPECT_EQ(nurbs->GetUCount(), flip ? 3 : 2);
        // Without the flip the result is 2 wide, so its index 2 is the old (1, 0) at index 1, with
        // x = 1 and z = 10. With the flip index 2 stays index 2.
        const ZevVector4 expected = surface->GetControlPointAt(flip ? 2 : 1);
        const ZevVector4 second = nurbs->GetControlPointAt(flip ? 2 : 2);
        // Only coordinates are compared, because the weights change: the source has 1 + u and the
        // result has 1 throughout, as the loop below checks.
        EXPECT_DOUBLE_EQ(second[0], expected[0]);
        EXPECT_DOUBLE_EQ(second[2], expected[2]);
        for (int k = 0; k < 6; ++k)
            EXPECT_DOUBLE_EQ(nurbs->GetControlPointAt(k)[3], 1.0);
    }
    ZevNurbs* nurbs = Grid3x2<ZevNurbs>("back");
    ZevNurbsSurface* surface = converter.MakeNurbsSurfaceFromNurbs(nurbs);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetUCount(), 2);
    // The way back transposes as well, but here the whole vector is compared, so the weight 2 of
    // point 1 is kept.
    EXPECT_EQ(surface->GetControlPointAt(2), nurbs->GetControlPointAt(1));
}

TEST_F(SurfaceConversionTest, TransposedSurfaceCopySwapsItsOwnCurvesAndJoinsTheFirstNode)
{
    ZevGeometryConverter converter(manager);
    ZevNurbsSurface* source = Grid3x2<ZevNurbsSurface>("surface");
    ZevNode* holder = ZevNode::Create(scene, "holder");
    holder->AddNodeAttribute(source);
    ZevNode* curveNode = ZevNode::Create(scene, "trim");
    ZevNurbsCurve* curve = ZevNurbsCurve::Create(scene, "curve");
    // A curve on a surface lives in the surface's (u, v) space, hence the dimension 2. Exchanging
    // the directions of the surface must therefore exchange x and y of the curve's points.
    curve->InitControlPoints(2, ZevNurbsCurve::eOpen);
    curve->SetDimension(2);
    curve->GetControlPoints()[1] = ZevVector4(0.25, 0.75, 0.0, 1.0);
    curveNode->AddNodeAttribute(curve);
    // The surface takes the node that carries the curve and not the curve itself, so the checks
    // below go through GetNodeAttribute.
    source->AddCurveOnSurface(curveNode);

    ZevNurbsSurface* copy = converter.CopyNurbsSurfaceTransposed(source, true, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "surface");
    ASSERT_EQ(copy->GetCurveOnSurfaceCount(), 1);
    auto* copiedCurve = static_cast<ZevNurbsCurve*>(copy->GetCurveOnSurface(0)->GetNodeAttribute());
    ASSERT_NE(copiedCurve, nullptr);
    // The point (0.25, 0.75) has become (0.75, 0.25). That requires the copy to have its own
    // curve, since the source's is checked to be unchanged.
    EXPECT_DOUBLE_EQ(copiedCurve->GetControlPoints()[1][0], 0.75);
    EXPECT_DOUBLE_EQ(curve->GetControlPoints()[1][0], 0.25) << "the source's curve must not move";
    // Without a flag the copy still holds the curve, unswapped.
    ZevNurbsSurface* plain = converter.CopyNurbsSurfaceTransposed(source, false, false);
    auto* plainCurve = static_cast<ZevNurbsCurve*>(plain->GetCurveOnSurface(0)->GetNodeAttribute());
    ASSERT_NE(plainCurve, nullptr);
    EXPECT_DOUBLE_EQ(plainCurve->GetControlPoints()[1][0], 0.25);
    // Connected to the holder without becoming its default attribute.
    EXPECT_EQ(copy->GetNode(0), holder);
    EXPECT_EQ(holder->GetNodeAttribute(), source);
}

TEST_F(SurfaceConversionTest, SharedAttributeIsReplacedOnEveryNode)
{
    ZevGeometryConverter converter(manager);
    ZevNurbs* shared = Grid3x2<ZevNurbs>("shared");
    ZevNode* first = ZevNode::Create(scene, "first");
    ZevNode* second = ZevNode::Create(scene, "second");
    first->AddNodeAttribute(shared);
    second->AddNodeAttribute(shared);
    ZevNurbsSurface* replacement = ZevNurbsSurface::Create(scene, "replacement");
    // Counted after the replacement was created, so the only change left to see is the removal of
    // the old attribute.
    const int objects = manager->GetObjectCount();
    // Only the first node is passed. The second has to be found through the attribute they share,
    // or it would be left without its replacement.
    converter.SwapAttributeOnNodes(first, replacement);
    for (ZevNode* node : {first, second}) {
        // The count of 1 shows that the replacement took the old attribute's place and was not
        // added beside it.
        EXPECT_EQ(node->GetNodeAttributeCount(), 1);
        EXPECT_EQ(node->GetNodeAttribute(), replacement);
    }
    EXPECT_EQ(manager->GetObjectCount(), objects - 1) << "the old attribute is destroyed";
}

TEST_F(SurfaceConversionTest, FixShapeWeightsMendsWeightsAndNormals)
{
    ZevGeometryConverter converter(manager);
    ZevNurbs* nurbs = Grid3x2<ZevNurbs>("nurbs");
    ZevShape* shape = AddShapeTarget(nurbs);
    shape->InitNormals();
    // GetNormals hands out the array through this pointer, so the values set below go straight
    // into the shape.
    ZevLayerElementArrayTemplate<ZevVector4>* normals = nullptr;
    ASSERT_TRUE(shape->GetNormals(&normals));
    // One normal with the negative fourth component -2 and one with 0.5: the first is mended to 1,
    // the second is left alone.
    normals->SetAt(0, ZevVector4(0, 0, 1, -2.0));
    normals->SetAt(1, ZevVector4(0, 0, 1, 0.5));
    // The call takes the geometry and reaches the shape through its blend shape. The target's
    // points were created with weight 0, which is why point 3 is expected to become 1.
    converter.FixShapeWeights(nurbs);
    EXPECT_DOUBLE_EQ(shape->GetControlPointAt(3)[3], 1.0);
    EXPECT_DOUBLE_EQ(normals->GetAt(0)[3], 1.0);
    EXPECT_DOUBLE_EQ(normals->GetAt(1)[3], 0.5);
}

TEST_F(SurfaceConversionTest, PatchesBecomeNurbsByTheirTypes)
{
    ZevGeometryConverter converter(manager);
    struct Case {
        ZevPatch::EType type;
        int count;
        bool closed;
        int order;
        int form;
        std::vector<double> knots;
    };
    // The knot count is points plus order, so an open cubic B-spline of 4 points has 8. Closing it
    // adds order - 1 = 3 more, which gives 11. A closed linear patch gains one: 3 + 2 + 1 = 6. For
    // Bezier the closed flag changes neither the form nor the knots.
    const Case cases[] = {
        {ZevPatch::eBezier, 4, false, 4, ZevNurbs::eOpen, {0, 0, 0, 0, 1, 1, 1, 1}},
        {ZevPatch::eBezier, 4, true, 4, ZevNurbs::eOpen, {0, 0, 0, 0, 1, 1, 1, 1}},
        {ZevPatch::eBSpline, 4, true, 4, ZevNurbs::ePeriodic, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {ZevPatch::eBSpline, 4, false, 4, ZevNurbs::eOpen, {0, 1, 2, 3, 4, 5, 6, 7}},
        {ZevPatch::eLinear, 3, true, 2, ZevNurbs::eClosed, {0, 0, 1, 2, 3, 3}},
        {ZevPatch::eLinear, 3, false, 2, ZevNurbs::eOpen, {0, 0, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        ZevPatch* patch = ZevPatch::Create(scene, "patch");
        // Only u varies from case to case; v is linear with 2 points and open throughout, hence
        // the fixed V order of 2.
        patch->InitControlPoints(c.count, c.type, 2, ZevPatch::eLinear);
        patch->SetClosed(c.closed, false);
        patch->SetStep(3, 5);
        // y = 2k identifies each point, and the weight 0.25 has to be replaced by 1 in the result.
        for (int k = 0; k < 2 * c.count; ++k)
            patch->GetControlPoints()[k] = ZevVector4(k, 2 * k, 0, 0.25);
        ZevShape* target = AddShapeTarget(patch);
        // AddShapeTarget makes six points, which fits only the linear cases; the patches with 4
        // points in u need eight.
        target->InitControlPoints(2 * c.count);
        for (int k = 0; k < 2 * c.count; ++k)
            target->GetControlPoints()[k] = ZevVector4(k, 0, 0, 0.0);
        // Both conversions read the same patch one after the other, so the first must leave it and
        // its shape target as they were.
        ZevNurbs* nurbs = converter.MakeNurbsFromPatch(patch);
        ZevNurbsSurface* surface = converter.BuildNurbsSurfaceFromPatch(patch);
        ASSERT_NE(nurbs, nullptr);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(nurbs->GetUOrder(), c.order) << c.type << c.closed;
        EXPECT_EQ(nurbs->GetVOrder(), 2);
        EXPECT_EQ(nurbs->GetNurbsUType(), c.form) << c.type << c.closed;
        EXPECT_EQ(static_cast<int>(surface->GetNurbsUType()), c.form);
        EXPECT_EQ(nurbs->GetUStep(), 3);
        EXPECT_EQ(nurbs->GetVStep(), 5);
        // Stops the test on a wrong count before the loop reads the knot vector up to the expected
        // size.
        ASSERT_EQ(nurbs->GetUKnotCount(), static_cast<int>(c.knots.size())) << c.type << c.closed;
        for (size_t k = 0; k < c.knots.size(); ++k) {
            EXPECT_DOUBLE_EQ(nurbs->GetUKnotVector()[k], c.knots[k]) << c.type << c.closed << " knot " << k;
            EXPECT_DOUBLE_EQ(surface->GetUKnotVector()[k], c.knots[k]);
        }
        ASSERT_EQ(nurbs->GetControlPointsCount(), 2 * c.count);
        // Point 3 still has y = 2 * 3 = 6, so patches are converted without exchanging the
        // directions.
        EXPECT_DOUBLE_EQ(nurbs->GetControlPointAt(3)[1], 6.0);
        EXPECT_DOUBLE_EQ(nurbs->GetControlPointAt(3)[3], 1.0);
        // Make fixes the shape targets' weights; Build leaves them.
        EXPECT_DOUBLE_EQ(FirstTarget(nurbs)->GetControlPointAt(0)[3], 1.0);
        EXPECT_DOUBLE_EQ(FirstTarget(surface)->GetControlPointAt(0)[3], 0.0);
    }
    for (ZevPatch::EType refused : {ZevPatch::eCardinal, ZevPatch::eBezierQuadric}) {
        ZevPatch* patch = ZevPatch::Create(scene, "patch");
        // Only v has the refused type while u is Bezier, so one unsupported direction is enough to
        // turn the whole patch down.
        patch->InitControlPoints(4, ZevPatch::eBezier, 4, refused);
        const int objects = manager->GetObjectCount();
        EXPECT_EQ(converter.MakeNurbsFromPatch(patch), nullptr);
        EXPECT_EQ(converter.MakeNurbsSurfaceFromPatch(patch), nullptr);
        // A refusal must leave no half-built object in the manager.
        EXPECT_EQ(manager->GetObjectCount(), objects);
    }
}

TEST_F(SurfaceConversionTest, ReplaceOperationsConvertTheDefaultSurfaceOnEveryNode)
{
    ZevGeometryConverter converter(manager);
    using Replace = bool (ZevGeometryConverter::*)(ZevNode*);
    // Holds the operation as a member pointer, so that the four replacements go through the same
    // checks.
    struct Case {
        const char* name;
        Replace replace;
        ZevGeometry* source;
        int resultType;
    };
    ZevPatch* bezierPatch = ZevPatch::Create(scene, "bezier");
    bezierPatch->InitControlPoints(4, ZevPatch::eBezier, 4, ZevPatch::eBezier);
    // A second patch is needed because the first case takes its own patch off the nodes.
    ZevPatch* otherPatch = ZevPatch::Create(scene, "bezier too");
    otherPatch->InitControlPoints(4, ZevPatch::eBezier, 4, ZevPatch::eLinear);
    const Case cases[] = {
        {"patch by nurbs", &ZevGeometryConverter::ReplacePatchByNurbs, bezierPatch, ZevNodeAttribute::eNurbs},
        {"patch by surface", &ZevGeometryConverter::ReplacePatchByNurbsSurface, otherPatch,
         ZevNodeAttribute::eNurbsSurface},
        {"nurbs by surface", &ZevGeometryConverter::ReplaceNurbsByNurbsSurface, Grid3x2<ZevNurbs>("nurbs"),
         ZevNodeAttribute::eNurbsSurface},
        {"surface by nurbs", &ZevGeometryConverter::ReplaceNurbsSurfaceByNurbs,
         Grid3x2<ZevNurbsSurface>("surface"), ZevNodeAttribute::eNurbs},
    };
    for (const Case& c : cases) {
        ZevNode* first = ZevNode::Create(scene, "first");
        ZevNode* second = ZevNode::Create(scene, "second");
        first->AddNodeAttribute(c.source);
        second->AddNodeAttribute(c.source);
        // Called on the first node only; the second shares the source and must end up with the
        // very same result object.
        ASSERT_TRUE((converter.*c.replace)(first)) << c.name;
        ZevNodeAttribute* result = first->GetNodeAttribute();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetAttributeType(), c.resultType) << c.name;
        EXPECT_EQ(second->GetNodeAttribute(), result) << c.name;
        EXPECT_EQ(second->GetNodeAttributeCount(), 1);
        // The converted attribute is of another class now: a second call refuses.
        EXPECT_FALSE((converter.*c.replace)(first)) << c.name;
    }
    // A patch type that cannot be converted makes the replacement fail, and the node must keep its
    // patch and the manager its object count.
    ZevPatch* cardinal = ZevPatch::Create(scene, "cardinal");
    cardinal->InitControlPoints(4, ZevPatch::eCardinal, 4, ZevPatch::eCardinal);
    ZevNode* holder = ZevNode::Create(scene, "holder");
    holder->SetNodeAttribute(cardinal);
    const int objects = manager->GetObjectCount();
    EXPECT_FALSE(converter.ReplacePatchByNurbs(holder));
    EXPECT_EQ(holder->GetNodeAttribute(), cardinal);
    EXPECT_EQ(manager->GetObjectCount(), objects);
    // Without a node there is nothing to replace, and the call returns false.
    EXPECT_FALSE(converter.ReplaceNodeGeometry(nullptr, cardinal));
}

TEST_F(SurfaceConversionTest, SceneNurbsSurfacesBecomeNurbs)
{
    ZevNode* root = scene->GetRootNode();
    ZevNode* surfaceNode = ZevNode::Create(scene, "surface");
    surfaceNode->SetNodeAttribute(Grid3x2<ZevNurbsSurface>("surface"));
    ZevNode* nurbsNode = ZevNode::Create(scene, "nurbs");
    ZevNurbs* nurbs = Grid3x2<ZevNurbs>("nurbs");
    nurbsNode->SetNodeAttribute(nurbs);
    // Both nodes are joined to the root before the conversion, so that they are part of the
    // scene's tree when it runs.
    root->AddChild(surfaceNode);
    root->AddChild(nurbsNode);
    scene->ConvertNurbsSurfacesToNurbs();
    ASSERT_NE(surfaceNode->GetNodeAttribute(), nullptr);
    EXPECT_EQ(surfaceNode->GetNodeAttribute()->GetAttributeType(), ZevNodeAttribute::eNurbs);
    // The new attribute takes over the name of the surface it replaces.
    EXPECT_STREQ(surfaceNode->GetNodeAttribute()->GetName(), "surface");
    // The same pointer as before: an attribute that is already a NURBS is left in place and not
    // rebuilt.
    EXPECT_EQ(nurbsNode->GetNodeAttribute(), nurbs);
}
