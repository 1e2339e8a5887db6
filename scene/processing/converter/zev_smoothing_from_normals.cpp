// Hard and smooth edges read from the normals, and one control point per
// polygon vertex so that corner normals can be stored per control point.

#include "scene/core/zev_map.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_removal.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/processing/converter/zev_deformer_transfer.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_layer_element_transfer.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <cmath>
#include <cstdint>

// The index list sets the new point count and may repeat or drop points: {2, 0, 2} gives three
// points, the old third one twice. An index outside the array gives a default vector, and a failed
// resize leaves the points as they were.
void ZevGeometryConverter::ReorderControlPoints(ZevArray<ZevVector4>& controlPoints, const ZevArray<int>& indices)
{
    ZevArray<ZevVector4> reordered;
    if (!reordered.Resize(indices.GetCount()))
        return;
    for (int i = 0; i < indices.GetCount(); ++i) {
        const int old = indices[i];
        reordered[i] = old >= 0 && old < controlPoints.GetCount() ? controlPoints[old] : ZevVector4();
    }
    controlPoints = reordered;
}

namespace {

// The first normal element of the geometry, over its layers.
ZevLayerElementNormal* FirstNormalElement(ZevGeometryBase& geometry)
{
    ZevLayer* layer = geometry.GetLayer(0, ZevLayerElement::Normal);
    return layer ? layer->GetNormals() : nullptr;
}

// Every target shape of every channel of every blend shape; a visit
// answering false ends the walk, and so does the result.
template <typename Visit>
bool EveryTargetShape(ZevGeometry& geometry, Visit visit)
{
    return ForEachBlendShapeChannel(geometry, [&](int, int, ZevBlendShape&, ZevBlendShapeChannel& channel) {
        for (int s = 0; s < channel.GetTargetShapeCount(); ++s)
            if (!visit(channel.GetTargetShape(s)))
                return false;
        // True here only moves the walk on to the next channel.
        return true;
    });
}

// The geometry's points rebuilt through the polygon-vertex array.
void SplitGeometryPoints(ZevGeometryConverter& converter, ZevGeometryBase& geometry, const ZevArray<int>& polygonVertices)
{
    // The old positions are copied out first, because the geometry is re-initialised with the new
    // count before the points are written back.
    ZevArray<ZevVector4> points;
    const int count = geometry.GetControlPointsCount();
    if (!points.Resize(count))
        return;
    for (int i = 0; i < count; ++i)
        points[i] = geometry.GetControlPoints()[i];
    converter.ReorderControlPoints(points, polygonVertices);
    geometry.InitControlPoints(points.GetCount());
    for (int i = 0; i < points.GetCount(); ++i)
        geometry.SetControlPointAt(points[i], i);
}

} // namespace

// Gives each polygon corner a control point of its own, numbered like the corner. Points, target
// shapes and skin clusters are rebuilt through the old corner list, and the mesh's corners are
// renumbered afterwards.
bool ZevGeometryConverter::SplitControlPointsPerPolygonVertex(ZevMesh* mesh)
{
    if (!mesh)
        return false;
    const int pointCount = mesh->GetControlPointsCount();
    const int vertexCount = mesh->GetPolygonVertexCount();
    ZevLayerElementNormal* normals = FirstNormalElement(*mesh);
    if (!normals || normals->GetDirectArray().GetCount() != vertexCount)
        return false;
    // All shapes are checked before anything is changed, so a refusal leaves the mesh as it was.
    // The second walk can then use each shape and its normals without testing for null.
    const bool shapesFit = EveryTargetShape(*mesh, [&](ZevShape* shape) {
        ZevLayerElementNormal* shapeNormals = shape ? FirstNormalElement(*shape) : nullptr;
        return shape && shape->GetControlPointsCount() == pointCount && shapeNormals &&
               shapeNormals->GetDirectArray().GetCount() == vertexCount;
    });
    if (!shapesFit)
        return false;

    // A copy of the old corner list, which the mesh, every shape and the cluster mapping need in
    // the same state.
    ZevArray<int> polygonVertices;
    polygonVertices.Resize(vertexCount);
    for (int i = 0; i < vertexCount; ++i)
        polygonVertices[i] = mesh->GetPolygonVertices()[i];
    // The values can stay where they are: entry i belonged to corner i, and corner i is about to
    // become control point i.
    normals->SetMappingMode(ZevLayerElement::ByControlPoint);
    SplitGeometryPoints(*this, *mesh, polygonVertices);
    EveryTargetShape(*mesh, [&](ZevShape* shape) {
        FirstNormalElement(*shape)->SetMappingMode(ZevLayerElement::ByControlPoint);
        SplitGeometryPoints(*this, *shape, polygonVertices);
        return true;
    });

    ZevArray<ZevCluster*> oldClusters;
    if (ZevSkin* skin = ZevSkin::Cast(mesh->GetDeformer(0, ZevDeformer::eSkin))) {
        // Gathered before removal, because removing clusters changes the list being indexed.
        for (int i = 0; i < skin->GetClusterCount(); ++i)
            oldClusters.Add(skin->GetCluster(i));
        for (ZevCluster* cluster : oldClusters)
            skin->RemoveCluster(cluster);
        ZevWeightedMapping mapping(pointCount, vertexCount);
        // Each new point takes its old point's influence in full. With corners {0, 1, 2, 0, 2, 3},
        // four points become six, and old point 0 feeds new points 0 and 3.
        for (int i = 0; i < vertexCount; ++i)
            mapping.Add(polygonVertices[i], i, 1.0);
        ZevArray<ZevCluster*> rebuilt;
        RebuildClusters(oldClusters, pointCount, rebuilt, vertexCount, &mapping);
        for (ZevCluster* cluster : rebuilt)
            skin->AddCluster(cluster);
    }
    int* corners = mesh->GetPolygonVertices();
    // Every corner now refers to its own point. Doing this earlier would lose nothing in the
    // copied list, but the points must already be split for these indices to be in range.
    for (int i = 0; i < vertexCount; ++i)
        corners[i] = i;
    // Destroyed last, since RebuildClusters takes them as its source. The list is empty when the
    // mesh has no skin.
    for (ZevCluster* cluster : oldClusters)
        cluster->Destroy();
    return true;
}

namespace {

// The polygon-side pairs of an edge: up to two {corner at the edge's start
// point, corner at its end point}; more than two sides make it hard.
struct EdgeSides {
    // Stops at 3, which stands for more than two sides; only a count of exactly 2 can give a
    // smooth edge.
    int count = 0;
    int start[2] = {0, 0};
    int end[2] = {0, 0};

    void Add(int startCorner, int endCorner)
    {
        if (count < 2) {
            start[count] = startCorner;
            end[count] = endCorner;
        }
        if (count <= 2)
            ++count;
    }
};

// Compares x, y and z separately with an absolute tolerance and ignores the fourth component. The
// negated test makes a NaN count as a mismatch.
bool NormalsMatch(const ZevVector4& a, const ZevVector4& b)
{
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(a[k] - b[k]) <= 1e-6))
            return false;
    return true;
}

// The order of the points matters: (1, 2) gives 4294967298 and (2, 1) gives 8589934593. The
// unsigned cast keeps a negative b from spreading its sign over the upper half.
int64_t EdgePointKey(int a, int b) { return (static_cast<int64_t>(a) << 32) | static_cast<uint32_t>(b); }

} // namespace

bool ZevGeometryConverter::BuildEdgeSmoothingFromNormals(ZevMesh* mesh)
{
    if (!mesh)
        return false;
    ZevLayerElementNormal* normals = FirstNormalElement(*mesh);
    if (!normals || normals->GetReferenceMode() == ZevLayerElement::Index)
        return false;
    const ZevLayerElement::EMappingMode mapping = normals->GetMappingMode();
    // Only these two mappings are handled; others are refused before the mesh is touched.
    if (mapping != ZevLayerElement::ByControlPoint && mapping != ZevLayerElement::ByPolygonVertex)
        return false;
    if (mesh->GetMeshEdgeCount() == 0)
        mesh->BuildMeshEdgeArray();
    const int edgeCount = mesh->GetMeshEdgeCount();

    ZevLayerElementSmoothing* smoothing = ZevLayerElementSmoothing::Create(mesh, "");
    if (!smoothing)
        return false;
    smoothing->SetMappingMode(ZevLayerElement::ByEdge);
    smoothing->SetReferenceMode(ZevLayerElement::Direct);
    smoothing->GetDirectArray().Resize(edgeCount);
    ZevLayer* layer = mesh->GetLayer(0, ZevLayerElement::Smoothing);
    if (layer) {
        // The earlier smoothing element is removed first, so the new one takes its place in the
        // same layer.
        ZevRemoveLayerElement(*mesh, layer->GetSmoothing());
    } else {
        if (mesh->GetLayerCount() == 0)
            mesh->CreateLayer();
        layer = mesh->GetLayer(0);
    }
    if (!layer) {
        // Without a layer to hold it the new element has no use, so it is released before
        // returning.
        smoothing->Release();
        return false;
    }
    layer->SetSmoothing(smoothing);

    ZevArray<int> flags;
    if (!flags.Resize(edgeCount))
        return false;
    // Polygons meeting at a control point share its one normal, so the two sides of an edge cannot
    // differ and every edge is smooth.
    if (mapping == ZevLayerElement::ByControlPoint) {
        for (int& flag : flags)
            flag = 1;
    } else {
        ZevRedBlackTree<int64_t, int> edgeOfPoints;
        mesh->BeginGetMeshEdgeVertices();
        for (int e = 0; e < edgeCount; ++e) {
            int a = -1, b = -1;
            mesh->GetMeshEdgeVertices(e, a, b);
            // Stored in the edge's own direction only; the polygon walk below looks up both
            // directions.
            edgeOfPoints.Insert(EdgePointKey(a, b), e);
        }
        mesh->EndGetMeshEdgeVertices();
        ZevArray<EdgeSides> sides;
        if (!sides.Resize(edgeCount))
            return false;
        for (EdgeSides& side : sides)
            side = EdgeSides();
        const int* corners = mesh->GetPolygonVertices();
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const int first = mesh->GetPolygonVertexIndex(p);
            const int size = mesh->GetPolygonSize(p);
            for (int c = 0; c < size; ++c) {
                const int i = first + c;
                // Wraps the last corner to the first: with first 8 and size 4, corner 11 is
                // followed by 8.
                const int next = first + (c + 1) % size;
                if (auto* node = edgeOfPoints.Find(EdgePointKey(corners[i], corners[next])))
                    sides[node->value].Add(i, next);
                else if (auto* reversed = edgeOfPoints.Find(EdgePointKey(corners[next], corners[i])))
                    sides[reversed->value].Add(next, i);
            }
        }
        ZevElementEntryReader<ZevVector4> values(*normals);
        for (int e = 0; e < edgeCount; ++e) {
            const EdgeSides& side = sides[e];
            // The normals must agree at both ends. An edge with one polygon, or with more than
            // two, is hard.
            flags[e] = side.count == 2 && NormalsMatch(values.ValueAt(side.start[0]), values.ValueAt(side.start[1])) &&
                               NormalsMatch(values.ValueAt(side.end[0]), values.ValueAt(side.end[1]))
                           ? 1
                           : 0;
        }
    }
    ZevLockedElementArray<int> written(&smoothing->GetDirectArray(), ZevLayerElementArray::LockReadWrite);
    // The array was sized for the edges earlier; the check guards the writes below against a
    // different length.
    if (written.GetCount() != edgeCount)
        return false;
    for (int e = 0; e < edgeCount; ++e)
        written.Write(e, flags[e]);
    return true;
}
