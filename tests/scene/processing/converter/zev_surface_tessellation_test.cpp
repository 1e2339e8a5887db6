// Tessellation of patches and NURBS into triangle meshes: grid sizes, the
// cells and their texture coordinates, closed directions, blend-shape
// targets and the refusal of surfaces the evaluators cannot sample.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_surface_tessellation.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

class SurfaceTessellationTest : public ManagerTest {
protected:
    void FillWavyPoints(ZevGeometryBase& geometry, int uCount, int vCount)
    {
        // Writes straight into the geometry's point array, so InitControlPoints must already have
        // made room for uCount * vCount points. x and y equal the grid position, which makes
        // corners predictable: the last point of a 4 x 4 grid has x = y = 3.
        ZevVector4* points = geometry.GetControlPoints();
        for (int j = 0; j < vCount; ++j)
            for (int i = 0; i < uCount; ++i)
                points[j * uCount + i] = ZevVector4(i, j, std::sin(i + 0.5 * j), 1.0);
    }

    ZevPatch* Patch(ZevPatch::EType type, int uCount, int vCount, int step, bool uClosed, bool vClosed)
    {
        ZevPatch* patch = ZevPatch::Create(manager, "patch");
        patch->InitControlPoints(uCount, type, vCount, type);
        patch->SetStep(step, step);
        patch->SetClosed(uClosed, vClosed);
        FillWavyPoints(*patch, uCount, vCount);
        return patch;
    }

    // Order 4, 4 x 4 points, Bezier knots in both directions.
    ZevNurbs* BezierNurbs(int step)
    {
        ZevNurbs* nurbs = ZevNurbs::Create(manager, "nurbs");
        // The order is set before the points because the knot vectors are sized from both: 4 + 4 =
        // 8 entries each way, which is what the loop below fills.
        nurbs->SetOrder(4, 4);
        nurbs->InitControlPoints(4, ZevNurbs::eOpen, 4, ZevNurbs::eOpen);
        nurbs->SetStep(step, step);
        FillWavyPoints(*nurbs, 4, 4);
        const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        for (int k = 0; k < 8; ++k)
            nurbs->GetUKnotVector()[k] = nurbs->GetVKnotVector()[k] = knots[k];
        return nurbs;
    }

    // A skin of one cluster weighing the surface's first control point fully.
    ZevCluster* AddCornerSkin(ZevGeometry* surface)
    {
        ZevSkin* skin = ZevSkin::Create(manager, "skin");
        ZevCluster* cluster = ZevCluster::Create(manager, "corner");
        // At the start corner of a Bezier surface control point 0 alone has influence, so this
        // weight of 1 should reappear unchanged on mesh point 0.
        cluster->AddControlPointIndex(0, 1.0);
        skin->AddCluster(cluster);
        surface->AddDeformer(skin);
        return cluster;
    }

    ZevVector2 CornerUV(ZevMesh& mesh, int corner)
    {
        // The corner counts polygon vertices across the whole mesh, polygon * 3 + vertex for
        // triangles; the index array turns it into a slot of the direct array.
        ZevLayerElementUV* uv = mesh.GetLayer(0)->GetUVs(ZevLayerElement::TextureDiffuse);
        return uv->GetDirectArray().GetAt(uv->GetIndexArray().GetAt(corner));
    }
};

} // namespace

TEST_F(SurfaceTessellationTest, BezierPatchGivesGridTrianglesAndUVs)
{
    ZevGeometryConverter converter(manager);
    ZevPatch* patch = Patch(ZevPatch::eBezier, 4, 4, 4, false, false);
    ZevWeightedMapping mapping(0, 0);
    ZevMesh* mesh = TessellateSurfaceGrid(converter, patch, 1, true, mapping);
    ASSERT_NE(mesh, nullptr);
    // Three segments of 4 steps give 13 samples a side: 13 * 13 = 169 points and 12 * 12 * 2 = 288
    // triangles.
    EXPECT_EQ(mesh->GetControlPointsCount(), 169);
    EXPECT_EQ(mesh->GetPolygonCount(), 288);
    EXPECT_TRUE(mesh->IsTriangleMesh());
    ZevLayerElementUV* uv = mesh->GetLayer(0)->GetUVs(ZevLayerElement::TextureDiffuse);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
    EXPECT_EQ(uv->GetReferenceMode(), ZevLayerElement::IndexToDirect);
    // UVs are stored per cell, not per mesh point: 144 cells of 4 corners make 576 entries, and
    // 288 triangles of 3 corners make 864 indices. One mesh point can thus have different UVs in
    // different cells, which a closed direction needs at its seam.
    EXPECT_EQ(uv->GetDirectArray().GetCount(), 576);
    EXPECT_EQ(uv->GetIndexArray().GetCount(), 864);
    // Corners of the grid are the patch corners, weights and normal w are 1.
    const ZevVector4 last = mesh->GetControlPointAt(168);
    EXPECT_DOUBLE_EQ(last[0], 3.0);
    EXPECT_DOUBLE_EQ(last[1], 3.0);
    EXPECT_DOUBLE_EQ(last[3], 1.0);
    ZevLayerElementArrayTemplate<ZevVector4>* normals = nullptr;
    ASSERT_TRUE(mesh->GetNormals(&normals));
    EXPECT_EQ(normals->GetCount(), 169);
    EXPECT_DOUBLE_EQ(normals->GetAt(84)[3], 1.0);
    // First cell, first triangle (p00, p01, p10) and its UVs.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 0), 0);
    // Mesh points run along u first, so index 1 is the neighbour in u and index 13 the neighbour
    // in v. That is why corner 1 has v = 1/12 and corner 2 has u = 1/12.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 1), 13);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 1);
    EXPECT_DOUBLE_EQ(CornerUV(*mesh, 1)[1], 1.0 / 12);
    EXPECT_DOUBLE_EQ(CornerUV(*mesh, 2)[0], 1.0 / 12);
    EXPECT_EQ(mapping.GetElementCount(ZevWeightedMapping::eSource), 16);
    EXPECT_EQ(mapping.GetElementCount(ZevWeightedMapping::eDestination), 169);
    EXPECT_NEAR(mapping.GetRelationSum(ZevWeightedMapping::eDestination, 100, false), 1.0, 1e-12);
}

TEST_F(SurfaceTessellationTest, ClosedDirectionsAddWrapAndCornerCells)
{
    ZevGeometryConverter converter(manager);
    struct Case {
        bool uClosed;
        bool vClosed;
        // Two triangles per cell: with only u closed, 8 cells around by 5 along v make 80; with
        // both closed, 8 by 8 cells make 128.
        int triangles;
    };
    // 8 x 8 B-spline, step 1: 6 points open (5 cells), 8 closed (8 cells).
    for (const Case& c : {Case{true, false, 2 * 8 * 5}, Case{false, true, 2 * 5 * 8}, Case{true, true, 2 * 8 * 8}}) {
        ZevPatch* patch = Patch(ZevPatch::eBSpline, 8, 8, 1, c.uClosed, c.vClosed);
        ZevWeightedMapping mapping(0, 0);
        ZevMesh* mesh = TessellateSurfaceGrid(converter, patch, 1, false, mapping);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonCount(), c.triangles) << c.uClosed << c.vClosed;
        if (c.uClosed) {
            // The wrap cell of row 0 follows the seven ordinary cells: u from 7/8 to 1.
            const int wrapCorner = 7 * 6;
            // Seven ordinary cells hold 14 triangles and 42 corners, so the wrap cell opens with
            // polygon 14 and corner 42. It reuses mesh point 0 instead of a duplicate, while its
            // UV goes on to u = 1; falling back to 0 would run the texture backwards through this
            // one cell.
            EXPECT_EQ(mesh->GetPolygonVertex(14, 0), 7);
            EXPECT_EQ(mesh->GetPolygonVertex(14, 2), 0);
            EXPECT_DOUBLE_EQ(CornerUV(*mesh, wrapCorner)[0], 7.0 / 8);
            EXPECT_DOUBLE_EQ(CornerUV(*mesh, wrapCorner + 2)[0], 1.0);
        }
        if (c.uClosed && c.vClosed) {
            // The corner cell comes last: (63, 7, 56) then (56, 7, 0), its far
            // corner at u = v = 1.
            const int last = mesh->GetPolygonCount() - 1;
            // A mesh point is row * 8 + column. So 63 is the last row and column, 7 is the last
            // column of row 0 reached over the v seam, 56 is column 0 of the last row reached over
            // the u seam, and 0 lies across both.
            EXPECT_EQ(mesh->GetPolygonVertex(last - 1, 0), 63);
            EXPECT_EQ(mesh->GetPolygonVertex(last - 1, 1), 7);
            EXPECT_EQ(mesh->GetPolygonVertex(last - 1, 2), 56);
            EXPECT_EQ(mesh->GetPolygonVertex(last, 2), 0);
            // Corner 1 of this triangle is mesh point 7. In the first row of cells its v is 0, but
            // here it is approached from the last row and must read 1.
            EXPECT_DOUBLE_EQ(CornerUV(*mesh, (last - 1) * 3 + 1)[0], 7.0 / 8);
            EXPECT_DOUBLE_EQ(CornerUV(*mesh, (last - 1) * 3 + 1)[1], 1.0);
            EXPECT_DOUBLE_EQ(CornerUV(*mesh, last * 3 + 2)[0], 1.0);
            EXPECT_DOUBLE_EQ(CornerUV(*mesh, last * 3 + 2)[1], 1.0);
        }
    }
}

TEST_F(SurfaceTessellationTest, NurbsTessellatesAndCarriesShapeTargets)
{
    ZevGeometryConverter converter(manager);
    ZevNurbs* nurbs = BezierNurbs(4);
    ZevBlendShape* blendShape = ZevBlendShape::Create(manager, "smile");
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(manager, "open");
    ZevShape* target = ZevShape::Create(manager, "target");
    target->InitControlPoints(16);
    FillWavyPoints(*target, 4, 4);
    // The target is the surface raised by 2 in z. Sampling weights sum to 1, so a constant offset
    // survives sampling, and a sampled target point should lie 2 above its mesh point.
    for (int k = 0; k < 16; ++k)
        target->GetControlPoints()[k][2] += 2.0;
    nurbs->AddDeformer(blendShape);
    blendShape->AddBlendShapeChannel(channel);
    channel->AddTargetShape(target, 50.0);

    ZevWeightedMapping mapping(0, 0);
    ZevMesh* mesh = TessellateSurfaceGrid(converter, nurbs, 2, true, mapping);
    ASSERT_NE(mesh, nullptr);
    // Step 4 doubled: one span of 8 samples plus the end.
    EXPECT_EQ(mesh->GetControlPointsCount(), 81);
    EXPECT_EQ(mesh->GetPolygonCount(), 128);
    ASSERT_EQ(mesh->GetShapeCount(0, 0), 1);
    ZevShape* sampled = mesh->GetShape(0, 0, 0);
    ASSERT_EQ(sampled->GetControlPointsCount(), 81);
    // Point 40 is 4 * 9 + 4, the centre of the 9 x 9 samples, where all 16 control points
    // contribute.
    EXPECT_NEAR(sampled->GetControlPointAt(40)[2], mesh->GetControlPointAt(40)[2] + 2.0, 1e-9);
    // The shape is carried along as a target and not baked in: the mesh keeps the undeformed
    // surface and the channel starts at 0.
    EXPECT_DOUBLE_EQ(mesh->GetBlendShapeChannelPercent(0, 0), 0.0);
    EXPECT_STREQ(static_cast<ZevBlendShape*>(mesh->GetDeformer(0, ZevDeformer::eBlendShape))->GetName(), "smile");
}

TEST_F(SurfaceTessellationTest, UnsampleableSurfacesGiveNullAndLeaveNothing)
{
    ZevGeometryConverter converter(manager);
    // Each entry spoils a surface that can otherwise be sampled, so a null result traces back to
    // it by its case number. Case 3 sizes the u knots while the order is 2, giving 4 + 2 = 6, and
    // then raises the order to 4, which needs 8.
    const std::function<void(ZevNurbs&)> breakers[] = {
        [](ZevNurbs& n) { n.SetOrder(5, 4); },                                                 // order above 4
        [](ZevNurbs& n) { n.SetOrder(1, 4); },                                                 // order below 2
        [](ZevNurbs& n) { n.InitControlPoints(3, ZevNurbs::eOpen, 4, ZevNurbs::eOpen); },      // count below order
        [](ZevNurbs& n) { n.SetOrder(2, 4), n.InitControlPoints(4, ZevNurbs::eOpen, 4, ZevNurbs::eOpen), n.SetOrder(4, 4); },
        [](ZevNurbs& n) { n.GetUKnotVector()[2] = std::numeric_limits<double>::quiet_NaN(); }, // knot not finite
        [](ZevNurbs& n) { for (int k = 0; k < 16; ++k) n.GetControlPoints()[k][3] = 0.0; },   // rational sum 0
        [](ZevNurbs& n) { n.GetControlPoints()[5][0] = std::numeric_limits<double>::infinity(); },
        [](ZevNurbs& n) { n.SetStep(-1, 4); },
        [](ZevNurbs& n) { for (int k = 0; k < 8; ++k) n.GetUKnotVector()[k] = 0.0; },           // no span
    };
    int index = 0;
    for (const auto& breaker : breakers) {
        ZevNurbs* nurbs = BezierNurbs(2);
        breaker(*nurbs);
        // Counted after the surface exists and the breaker has run, so an equal count afterwards
        // shows that the refused call left no mesh or helper object in the manager.
        const int objects = manager->GetObjectCount();
        ZevWeightedMapping mapping(0, 0);
        EXPECT_EQ(TessellateSurfaceGrid(converter, nurbs, 1, true, mapping), nullptr) << "case " << index;
        EXPECT_EQ(manager->GetObjectCount(), objects) << "case " << index;
        ++index;
    }
    ZevPatch* cardinalTooSmall = Patch(ZevPatch::eBezier, 4, 4, 2, false, false);
    // A u type of 7, forced into the enumeration by the cast, has to be turned down even though v
    // is a plain Bezier direction.
    cardinalTooSmall->InitControlPoints(4, static_cast<ZevPatch::EType>(7), 4, ZevPatch::eBezier);
    ZevWeightedMapping mapping(0, 0);
    EXPECT_EQ(TessellateSurfaceGrid(converter, cardinalTooSmall, 1, true, mapping), nullptr);
    EXPECT_EQ(TessellateSurfaceGrid(converter, nullptr, 1, true, mapping), nullptr);
}

TEST_F(SurfaceTessellationTest, ClosedFormNurbsIsSampledInTheOpenLayout)
{
    ZevGeometryConverter converter(manager);
    ZevNurbs* nurbs = ZevNurbs::Create(manager, "closed");
    nurbs->SetOrder(4, 4);
    nurbs->InitControlPoints(5, ZevNurbs::eClosed, 4, ZevNurbs::eOpen);
    nurbs->SetStep(2, 1);
    FillWavyPoints(*nurbs, 5, 4);
    // Closed form holds count + order + 1 = 10 knots; the open layout reads 9.
    ASSERT_EQ(nurbs->GetUKnotCount(), 10);
    // The u domain runs from knot 3 to knot 5, from 0 to 2, and holds the spans 0-1 and 1-2. The
    // tenth knot lies beyond the nine that the open layout reads.
    const double uKnots[10] = {0, 0, 0, 0, 1, 2, 2, 2, 2, 2};
    const double vKnots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (int k = 0; k < 10; ++k)
        nurbs->GetUKnotVector()[k] = uKnots[k];
    for (int k = 0; k < 8; ++k)
        nurbs->GetVKnotVector()[k] = vKnots[k];
    ZevWeightedMapping mapping(0, 0);
    ZevMesh* mesh = TessellateSurfaceGrid(converter, nurbs, 1, false, mapping);
    ASSERT_NE(mesh, nullptr);
    // Two spans of 2 samples plus the end, by one span of 1 plus the end.
    EXPECT_EQ(mesh->GetControlPointsCount(), 5 * 2);
    // Five columns joined by four cells: there is no wrap cell although the form is closed. With
    // one there would be 5 cells and 10 triangles.
    EXPECT_EQ(mesh->GetPolygonCount(), 2 * 4 * 1);
}

TEST_F(SurfaceTessellationTest, TriangulatingASurfaceReplacesItByItsSkinnedTessellation)
{
    ZevGeometryConverter converter(manager);
    struct Case {
        ZevGeometry* source;
        int points;
        int triangles;
    };
    // The patch's 4 x 4 points make three uniform segments a side; the
    // NURBS' Bezier knots one span.
    const Case cases[] = {
        {Patch(ZevPatch::eBezier, 4, 4, 4, false, false), 169, 288},
        {BezierNurbs(4), 25, 32},
        {converter.MakeNurbsSurfaceFromNurbs(BezierNurbs(4)), 25, 32},
    };
    std::vector<int> objectChanges;
    for (const Case& c : cases) {
        // Read before the conversion so that the failure messages below need not touch the source,
        // which the call takes off the node.
        const int type = c.source->GetAttributeType();
        AddCornerSkin(c.source);
        ZevNode* node = ZevNode::Create(manager, "node");
        node->SetNodeAttribute(c.source);
        // The skin and the node already exist at this point, so the difference taken at the end of
        // the loop covers the conversion alone.
        const int objects = manager->GetObjectCount();
        ZevMesh* mesh = ZevMesh::Cast(converter.TriangulateAttribute(c.source, true, false));
        ASSERT_NE(mesh, nullptr) << type;
        EXPECT_EQ(node->GetNodeAttributeCount(), 1);
        EXPECT_EQ(node->GetNodeAttribute(), mesh);
        // The NURBS cases have one span of 4 steps: 5 * 5 = 25 points and 4 * 4 * 2 = 32
        // triangles.
        EXPECT_EQ(mesh->GetControlPointsCount(), c.points) << type;
        EXPECT_EQ(mesh->GetPolygonCount(), c.triangles) << type;
        // The cluster now weighs the mesh corner sampled at the surface's
        // first control point, and not the far corner.
        ZevSkin* skin = ZevSkin::Cast(mesh->GetDeformer(0, ZevDeformer::eSkin));
        ASSERT_NE(skin, nullptr) << type;
        ZevCluster* cluster = skin->GetCluster(0);
        ASSERT_NE(cluster, nullptr);
        ASSERT_GT(cluster->GetControlPointIndicesCount(), 0);
        EXPECT_EQ(cluster->GetControlPointIndices()[0], 0);
        EXPECT_NEAR(cluster->GetControlPointWeights()[0], 1.0, 1e-9);
        // The far corner may be absent from the cluster or listed with weight zero. The loop
        // accepts both, so the test does not fix whether zero weights are stored.
        for (int k = 0; k < cluster->GetControlPointIndicesCount(); ++k) {
            if (cluster->GetControlPointIndices()[k] == c.points - 1) {
                EXPECT_NEAR(cluster->GetControlPointWeights()[k], 0.0, 1e-12) << type;
            }
        }
        objectChanges.push_back(manager->GetObjectCount() - objects);
    }
    // The NURBS surface's intermediate leaves nothing behind.
    EXPECT_EQ(objectChanges[2], objectChanges[1]);
    EXPECT_EQ(objectChanges[1], objectChanges[0]);
}

TEST_F(SurfaceTessellationTest, UnsampleableSurfaceIsRefusedAndStaysOnItsNode)
{
    ZevGeometryConverter converter(manager);
    ZevNurbs* nurbs = BezierNurbs(4);
    // An order of 5 cannot be sampled. The refusal must leave the node as it was, so the checks
    // below look for both the null result and the original attribute.
    nurbs->SetOrder(5, 4);
    ZevNode* node = ZevNode::Create(manager, "node");
    node->SetNodeAttribute(nurbs);
    EXPECT_EQ(converter.TriangulateAttribute(nurbs, true, false), nullptr);
    EXPECT_EQ(node->GetNodeAttribute(), nurbs);
    EXPECT_EQ(converter.TessellateNurbs(nullptr), nullptr);
    EXPECT_EQ(converter.TessellatePatch(nullptr), nullptr);
}

TEST_F(SurfaceTessellationTest, PatchAndNurbsMapOntoTheirTessellationThroughItsUVs)
{
    ZevGeometryConverter converter(manager);
    ZevPatch* patch = Patch(ZevPatch::eBezier, 4, 4, 2, false, false);
    ZevNurbs* nurbs = BezierNurbs(2);
    for (ZevGeometry* source : std::initializer_list<ZevGeometry*>{patch, nurbs}) {
        ZevWeightedMapping sampled(0, 0);
        ZevMesh* mesh = TessellateSurfaceGrid(converter, source, 1, false, sampled);
        ASSERT_NE(mesh, nullptr);
        // The skin is added only after the tessellation, so the skin found on the mesh further
        // down can come only from BuildControlPointMapping and not from the sampling step.
        AddCornerSkin(source);
        ZevWeightedMapping mapping(16, mesh->GetControlPointsCount());
        ASSERT_TRUE(converter.BuildControlPointMapping(source, mesh, &mapping, true)) << source->GetAttributeType();
        // The UV mapping agrees with the evaluator's weights at the centre.
        const int centre = mesh->GetControlPointsCount() / 2;
        // The patch yields 7 x 7 points and the NURBS 3 x 3, so half the count, 24 or 4, is the
        // middle sample in both cases.
        EXPECT_NEAR(mapping.GetRelationSum(ZevWeightedMapping::eDestination, centre, false), 1.0, 1e-9);
        ASSERT_EQ(mesh->GetDeformerCount(ZevDeformer::eSkin), 1);
        ZevCluster* cluster = ZevSkin::Cast(mesh->GetDeformer(0, ZevDeformer::eSkin))->GetCluster(0);
        ASSERT_GT(cluster->GetControlPointIndicesCount(), 0);
        EXPECT_EQ(cluster->GetControlPointIndices()[0], 0);
        EXPECT_NEAR(cluster->GetControlPointWeights()[0], 1.0, 1e-9);
    }
    ZevPatch* cardinal = Patch(ZevPatch::eCardinal, 4, 4, 2, false, false);
    ZevWeightedMapping sampled(0, 0);
    ZevMesh* mesh = TessellateSurfaceGrid(converter, patch, 1, false, sampled);
    ZevWeightedMapping mapping(16, 25);
    EXPECT_FALSE(converter.BuildPatchToMeshMapping(cardinal, mesh, &mapping, true));
    EXPECT_FALSE(converter.BuildPatchToMeshMapping(nullptr, mesh, &mapping, true));
}

TEST_F(SurfaceTessellationTest, TessellatedMeshJoinsTheNodeAsAnAlternateGeometry)
{
    ZevGeometryConverter converter(manager);
    ZevPatch* patch = Patch(ZevPatch::eBezier, 4, 4, 2, false, false);
    AddCornerSkin(patch);
    ZevNode* node = ZevNode::Create(manager, "node");
    node->SetNodeAttribute(patch);
    ASSERT_TRUE(converter.AddTessellatedMesh(node, 2));
    // The surface stays the default; the mesh at doubled steps sits beside it.
    EXPECT_EQ(node->GetGeometry(), patch);
    // TriangulateAttribute leaves the node with one attribute; this call adds a second, with the
    // mesh at index 1.
    ASSERT_EQ(node->GetNodeAttributeCount(), 2);
    ZevMesh* mesh = ZevMesh::Cast(node->GetNodeAttributeByIndex(1));
    ASSERT_NE(mesh, nullptr);
    // The patch's step of 2 times the factor 2 gives 4 steps on each of three segments: 3 * 4 + 1
    // = 13 a side.
    EXPECT_EQ(mesh->GetControlPointsCount(), 13 * 13);
    ASSERT_NE(mesh->GetSourceGeometryWeightedMap(), nullptr);
    EXPECT_EQ(mesh->GetSourceGeometryWeightedMap()->GetSourceGeometry(), patch);
    EXPECT_EQ(mesh->GetDeformerCount(ZevDeformer::eSkin), 1);

    EXPECT_FALSE(converter.AddTessellatedMesh(node, 0));
    EXPECT_FALSE(converter.AddTessellatedMesh(nullptr, 1));
    // Two further refusals: a node that already holds a mesh offers no surface to tessellate, and
    // the other node holds a NURBS whose order of 5 cannot be sampled.
    ZevNode* meshNode = ZevNode::Create(manager, "mesh node");
    meshNode->SetNodeAttribute(ZevMesh::Create(manager, "plain"));
    ZevNurbs* refused = BezierNurbs(2);
    refused->SetOrder(5, 4);
    ZevNode* refusedNode = ZevNode::Create(manager, "refused");
    refusedNode->SetNodeAttribute(refused);
    // Counted once both nodes and their attributes exist, so only the two refused calls below
    // could change it.
    const int before = manager->GetObjectCount();
    EXPECT_FALSE(converter.AddTessellatedMesh(meshNode, 1));
    EXPECT_FALSE(converter.AddTessellatedMesh(refusedNode, 1));
    EXPECT_EQ(manager->GetObjectCount(), before);
}
