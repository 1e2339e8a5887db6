// The two mesh triangulation methods and the frame they share: copy the
// source, cut every polygon, then rebuild the polygons with their layer
// elements following the triangles.

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_layer_element_transfer.h"
#include "scene/processing/converter/zev_polygon_projection.h"
#include "scene/processing/triangulation/zev_array_descriptors.h"
#include "scene/processing/triangulation/zev_polygon_triangulator.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace {

// What the cutting step leaves for the rebuild.
struct TriangulatedPolygons {
    // Control point of every new polygon vertex, three per triangle.
    ZevArray<int> corners;
    // Triangles of each source polygon.
    ZevArray<int> trianglesPerPolygon;
    // Strip method on a mesh with edges: the new corner starting the same
    // edge as each source polygon vertex, and the diagonals (new corners).
    ZevArray<int> edgeMap;
    ZevArray<int> diagonals;
};

// Sum of 3(n - 2) over the polygons of at least three corners.
int CountTriangleCorners(const ZevMesh& source)
{
    int total = 0;
    for (int p = 0; p < source.GetPolygonCount(); ++p) {
        const int size = source.GetPolygonSize(p);
        if (size >= 3)
            total += 3 * (size - 2);
    }
    return total;
}

// The polygon's corners when they lie inside the polygon-vertex array;
// false (a polygon to skip) otherwise.
bool ReadPolygonExtent(const ZevMesh& source, int polygon, int& first, int& size)
{
    first = source.GetPolygonVertexIndex(polygon);
    size = source.GetPolygonSize(polygon);
    return first >= 0 && size >= 0 && first <= source.GetPolygonVertexCount() - size;
}

// A stack buffer of ints for the common small polygon, heap beyond.
class SmallIntBuffer {
public:
    explicit SmallIntBuffer(int count)
    {
        if (count > kInline)
            mHeap.Resize(count);
        mData = count > kInline ? mHeap.GetArray() : mInline;
        mCount = mData ? count : 0;
    }
    int* Data() { return mData; }
    int Count() const { return mCount; }

private:
    static constexpr int kInline = 511;
    int mInline[kInline];
    ZevArray<int> mHeap;
    int* mData = nullptr;
    int mCount = 0;
};

// Cuts every polygon by projection onto its dominant plane and the polygon
// triangulator, the strip pattern standing in when the triangulator fails.
void CutPolygonsByProjection(ZevMesh& source, TriangulatedPolygons& cut)
{
    const int pointCount = source.GetControlPointsCount();
    const ZevVector4* points = source.GetControlPoints();
    const int* polygonVertices = source.GetPolygonVertices();
    ZevPolygonTriangulator triangulator;
    ZevGenericArray projected(&ZevPoint2ArrayDescriptor);
    ZevGenericArray contour(&ZevIntArrayDescriptor);
    ZevGenericArray contourSizes(&ZevIntArrayDescriptor);
    ZevGenericArray output(&ZevIntArrayDescriptor);
    ZevArray<int> controlPoints;
    for (int p = 0; p < source.GetPolygonCount(); ++p) {
        int first = 0, size = 0;
        const int before = cut.corners.GetCount();
        if (!ReadPolygonExtent(source, p, first, size) || size < 3) {
            cut.trianglesPerPolygon.Add(0);
            continue;
        }
        if (size == 3) {
            for (int j = 0; j < 3; ++j)
                cut.corners.Add(polygonVertices[first + j]);
            cut.trianglesPerPolygon.Add(1);
            continue;
        }
        controlPoints.Resize(size);
        for (int j = 0; j < size; ++j) {
            const int index = polygonVertices[first + j];
            controlPoints[j] = index >= 0 && index < pointCount ? index : -1;
        }
        const ZevVector4 normal = ComputeNewellPolygonNormal(points, controlPoints.GetArray(), size);
        const int projection = ChoosePolygonProjection(normal);
        projected.Clear();
        contour.Clear();
        contourSizes.Clear();
        output.Clear();
        const ZevVector4 origin;
        for (int j = 0; j < size; ++j) {
            ZevGeomPoint2 point;
            ProjectPolygonPoint(projection, controlPoints[j] < 0 ? origin : points[controlPoints[j]], point.x, point.y);
            projected.PushBack(&point);
            const int32_t index = j;
            contour.PushBack(&index);
        }
        const int32_t closing = 0;
        contour.PushBack(&closing);
        const int32_t contourSize = size + 1;
        contourSizes.PushBack(&contourSize);
        // A projection that crosses itself (a bent quad seen along its
        // fold, a bow-tie) can leave the triangulator with fewer than
        // size - 2 triangles: the polygon's area would be lost, so the strip
        // pattern stands in then as well. A polygon without area (all
        // corners on one point or line) still gives what the triangulator
        // found. The corners decide, not the normal: the lobes of a
        // symmetric bow-tie cancel it.
        const bool hasArea = PolygonCornersSpanAPlane(points, controlPoints.GetArray(), size);
        const bool whole = triangulator.Triangulate(projected, size, contour, contourSizes, true, output) &&
                           (output.GetCount() / 3 >= size - 2 || !hasArea);
        if (whole) {
            const int count = output.GetCount() - output.GetCount() % 3;
            for (int k = 0; k < count; ++k) {
                const int offset = output.Get<int32_t>(k);
                cut.corners.Add(offset >= 0 && offset < size ? controlPoints[offset] : -1);
            }
        } else {
            SmallIntBuffer pattern(3 * (size - 2));
            ZevGeometryConverter::FillStripTriangleIndices(pattern.Data(), size);
            for (int k = 0; k < pattern.Count(); ++k)
                cut.corners.Add(controlPoints[pattern.Data()[k]]);
        }
        cut.trianglesPerPolygon.Add((cut.corners.GetCount() - before) / 3);
    }
    projected.Destroy();
    contour.Destroy();
    contourSizes.Destroy();
    output.Destroy();
}

// The new corners that start the same edges as the polygon's vertices, for
// the strip pattern laid from new corner r.
void MapStripEdges(int first, int size, int r, ZevArray<int>& edgeMap)
{
    int* map = edgeMap.GetArray() + first;
    if (size <= 3) {
        for (int j = 0; j < size; ++j)
            map[j] = r + j;
        return;
    }
    map[0] = r;
    map[1] = r + 1;
    const int half = (size + 1) / 2;
    int next = r + 3;
    for (int j = 2; j < half; ++j, next += 6)
        map[j] = next;
    const int c = size - 3;
    int j = half;
    if (size % 2 == 1) {
        map[j++] = r + 3 * c + 1;
        next = r + 3 * c + 2;
    } else {
        map[j++] = r + 3 * c;
        map[j++] = r + 3 * c + 1;
        next = r + 3 * c - 1;
    }
    for (; j < size; ++j, next -= 6)
        map[j] = next;
}

// Cuts every polygon by the strip pattern on its own polygon vertices.
void CutPolygonsByStrip(ZevMesh& source, TriangulatedPolygons& cut, bool withEdges)
{
    const int* polygonVertices = source.GetPolygonVertices();
    if (withEdges) {
        cut.edgeMap.Resize(source.GetPolygonVertexCount());
        for (int i = 0; i < cut.edgeMap.GetCount(); ++i)
            cut.edgeMap[i] = -1;
    }
    for (int p = 0; p < source.GetPolygonCount(); ++p) {
        int first = 0, size = 0;
        if (!ReadPolygonExtent(source, p, first, size) || size < 3) {
            cut.trianglesPerPolygon.Add(0);
            continue;
        }
        const int r = cut.corners.GetCount();
        if (size == 3) {
            for (int j = 0; j < 3; ++j)
                cut.corners.Add(polygonVertices[first + j]);
        } else {
            SmallIntBuffer pattern(3 * (size - 2));
            ZevGeometryConverter::FillStripTriangleIndices(pattern.Data(), size);
            for (int k = 0; k < pattern.Count(); ++k)
                cut.corners.Add(polygonVertices[first + pattern.Data()[k]]);
        }
        if (withEdges) {
            if (size >= 4) {
                cut.diagonals.Add(r + 2);
                for (int m = 1; m <= size - 4; ++m)
                    cut.diagonals.Add(r + 3 * m + 1);
            }
            MapStripEdges(first, size, r, cut.edgeMap);
        }
        cut.trianglesPerPolygon.Add(size - 2);
    }
}

// Source edges re-indexed through the map at the front, then the diagonals.
void FixStripEdges(ZevMesh& mesh, int sourceEdgeCount, const TriangulatedPolygons& cut)
{
    int* edges = mesh.GetMeshEdgeArray();
    const int kept = sourceEdgeCount < mesh.GetMeshEdgeCount() ? sourceEdgeCount : mesh.GetMeshEdgeCount();
    for (int e = 0; e < kept; ++e) {
        const int vertex = edges[e];
        if (vertex >= 0 && vertex < cut.edgeMap.GetCount())
            edges[e] = cut.edgeMap[vertex];
    }
    const int start = mesh.GetMeshEdgeCount();
    mesh.SetMeshEdgeCount(start + cut.diagonals.GetCount());
    edges = mesh.GetMeshEdgeArray();
    if (mesh.GetMeshEdgeCount() == start + cut.diagonals.GetCount())
        for (int d = 0; d < cut.diagonals.GetCount(); ++d)
            edges[start + d] = cut.diagonals[d];
}

// The mesh's edges rebuilt from its polygons: one per unordered point pair,
// starting at the first polygon vertex that walks it, in polygon-vertex
// order; corners off the points give none. The same edges as the mesh's
// own rebuild, with the pairs sorted per lower point instead of kept in a
// tree, for a fraction of the memory.
void RebuildEdgesFromPolygons(ZevMesh& mesh)
{
    struct PairEntry {
        int higher;
        int corner;
    };
    const int pointCount = mesh.GetControlPointsCount();
    const int cornerCount = mesh.GetPolygonVertexCount();
    const int* corners = mesh.GetPolygonVertices();
    ZevArray<int> offsets;
    ZevArray<PairEntry> entries;
    ZevArray<char> keep;
    if (!offsets.Resize(pointCount + 1) || !entries.Resize(cornerCount) || !keep.Resize(cornerCount))
        return;
    for (int& offset : offsets)
        offset = 0;
    for (char& flag : keep)
        flag = 0;
    // Walks each polygon's corners with the point of the next corner.
    auto forEachCorner = [&](auto visit) {
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            const int first = mesh.GetPolygonVertexIndex(p);
            const int size = mesh.GetPolygonSize(p);
            for (int k = 0; k < size; ++k) {
                const int v = first + k;
                const int w = first + (k + 1) % size;
                if (v < 0 || v >= cornerCount || w < 0 || w >= cornerCount)
                    continue;
                const int a = corners[v], b = corners[w];
                if (a < 0 || a >= pointCount || b < 0 || b >= pointCount)
                    continue;
                visit(v, a < b ? a : b, a < b ? b : a);
            }
        }
    };
    forEachCorner([&](int, int lower, int) { ++offsets[lower + 1]; });
    for (int point = 0; point < pointCount; ++point)
        offsets[point + 1] += offsets[point];
    ZevArray<int> filled;
    if (!filled.Resize(pointCount))
        return;
    for (int& count : filled)
        count = 0;
    forEachCorner([&](int v, int lower, int higher) { entries[offsets[lower] + filled[lower]++] = {higher, v}; });
    for (int point = 0; point < pointCount; ++point) {
        PairEntry* first = entries.GetArray() + offsets[point];
        PairEntry* last = entries.GetArray() + offsets[point + 1];
        std::sort(first, last, [](const PairEntry& x, const PairEntry& y) {
            return x.higher != y.higher ? x.higher < y.higher : x.corner < y.corner;
        });
        for (PairEntry* entry = first; entry != last; ++entry)
            if (entry == first || entry[-1].higher != entry->higher)
                keep[entry->corner] = 1;
    }
    int edgeCount = 0;
    for (char flag : keep)
        edgeCount += flag;
    mesh.SetMeshEdgeCount(edgeCount);
    int* edges = mesh.GetMeshEdgeArray();
    if (mesh.GetMeshEdgeCount() != edgeCount)
        return;
    int next = 0;
    for (int v = 0; v < cornerCount; ++v)
        if (keep[v])
            edges[next++] = v;
}

// Smoothing elements of the copy that became per-polygon masks while the
// source still holds edge flags: the masks are kept aside so that they, not
// the source's edge flags, follow the triangles.
struct ConvertedSmoothing {
    int layer;
    ZevLayerElementSmoothing* masks;
};

void KeepConvertedSmoothing(ZevMesh& mesh, ZevMesh& source, ZevArray<ConvertedSmoothing>& kept)
{
    for (int i = 0; i < mesh.GetLayerCount(); ++i) {
        ZevLayerElementSmoothing* converted = mesh.GetLayer(i)->GetSmoothing();
        ZevLayer* sourceLayer = source.GetLayer(i);
        const ZevLayerElementSmoothing* original = sourceLayer ? sourceLayer->GetSmoothing() : nullptr;
        if (!converted || !original || original->GetMappingMode() == converted->GetMappingMode())
            continue;
        ZevLayerElementSmoothing* masks = ZevLayerElementSmoothing::Create(nullptr, "");
        if (!masks)
            continue;
        masks->CopyContentFrom(*converted);
        kept.Add({i, masks});
    }
}

void ReleaseConvertedSmoothing(ZevArray<ConvertedSmoothing>& kept)
{
    for (ConvertedSmoothing& entry : kept)
        entry.masks->Release();
    kept.Clear();
}

// Hands a shape temporary's arrays and modes to the shape's element.
void ReturnShapeNormalTemporary(ZevLayerElementNormal& shapeNormals, ZevLayerElementNormal& temporary)
{
    shapeNormals.CopyContentFrom(temporary);
    temporary.Release();
}

} // namespace

void ZevGeometryConverter::FillStripTriangleIndices(int* indices, int polygonSize)
{
    if (!indices || polygonSize < 3)
        return;
    const int total = 3 * (polygonSize - 2);
    int written = 0;
    indices[written++] = 0;
    indices[written++] = 1;
    indices[written++] = 2;
    int l = 3, hi = polygonSize - 1, prev = 2, low = 0;
    while (l <= hi) {
        indices[written++] = prev;
        indices[written++] = l;
        indices[written++] = low;
        if (written >= total)
            break;
        indices[written++] = low;
        indices[written++] = l;
        indices[written++] = hi;
        prev = l;
        low = hi;
        ++l;
        --hi;
    }
}

namespace {

// The element count a mapping needs on the mesh.
int CountForMapping(ZevMesh& mesh, int mapping)
{
    switch (mapping) {
    case ZevLayerElement::ByControlPoint: return mesh.GetControlPointsCount();
    case ZevLayerElement::ByPolygonVertex: return mesh.GetPolygonVertexCount();
    case ZevLayerElement::ByPolygon: return mesh.GetPolygonCount();
    case ZevLayerElement::ByEdge: return mesh.GetMeshEdgeCount();
    case ZevLayerElement::AllSame: return 1;
    default: return 0;
    }
}

} // namespace

ZevLayerElementMaterial* ZevGeometryConverter::IndexDirectMaterials(ZevMesh* mesh)
{
    if (!mesh)
        return nullptr;
    const int layers = mesh->GetLayerCount(ZevLayerElement::Material);
    for (int n = 0; n < layers; ++n) {
        ZevLayerElementMaterial* material = mesh->GetLayer(n, ZevLayerElement::Material)->GetMaterials();
        if (!material || material->GetReferenceMode() != ZevLayerElement::Direct)
            continue;
        material->SetReferenceMode(ZevLayerElement::IndexToDirect);
        const int count = CountForMapping(*mesh, material->GetMappingMode());
        ZevLayerElementArrayTemplate<int>& indices = material->GetIndexArray();
        indices.Clear();
        indices.Resize(count);
        ZevLockedElementArray<int> identity(&indices, ZevLayerElementArray::LockReadWrite);
        for (int i = 0; i < identity.GetCount(); ++i)
            identity.Write(i, i);
        return material;
    }
    return nullptr;
}

void ZevGeometryConverter::RestoreDirectMaterials(ZevLayerElementMaterial* material)
{
    if (!material)
        return;
    material->GetIndexArray().Clear();
    material->SetReferenceMode(ZevLayerElement::Direct);
}

namespace {

// Every transferred element pair, the shape-normal temporaries and the
// converted smoothing masks carried polygon by polygon to the triangles
// already built, with the arrays locked once for the whole pass.
void TransferElementsToTriangles(ZevMesh& mesh, ZevMesh& source, const TriangulatedPolygons& cut, bool byStrip,
                                 const ZevArray<ZevLayerElementNormal*>& shapeNormals,
                                 const ZevArray<ZevLayerElementNormal*>& temporaries,
                                 const ZevArray<ConvertedSmoothing>& convertedSmoothing)
{
    ZevTriangleTransferBatch batch;
    for (int k = 0; k < shapeNormals.GetCount(); ++k)
        batch.AddPair<ZevVector4>(temporaries[k], shapeNormals[k]);
    for (int i = 0; i < mesh.GetLayerCount(); ++i) {
        ZevLayer* sourceLayer = source.GetLayer(i);
        if (!sourceLayer)
            continue;
        ZevLayer* layer = mesh.GetLayer(i);
        ZevLayerElementSmoothing* masks = nullptr;
        for (const ConvertedSmoothing& entry : convertedSmoothing)
            if (entry.layer == i)
                masks = entry.masks;
        ZevForEachTransferredElementPair(layer, sourceLayer, [&](ZevLayerElement* to, ZevLayerElement* from, auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            if (masks && to && to == layer->GetSmoothing())
                from = masks;
            batch.AddPair<T>(to, from);
        });
    }
    if (batch.GetPairCount() == 0)
        return;
    const int* polygonVertices = source.GetPolygonVertices();
    int cornerCounter = 0;
    int polygonCounter = 0;
    for (int p = 0; p < source.GetPolygonCount(); ++p) {
        const int triangles = cut.trianglesPerPolygon[p];
        if (triangles == 0)
            continue;
        const int size = source.GetPolygonSize(p);
        const int first = source.GetPolygonVertexIndex(p);
        if (byStrip) {
            SmallIntBuffer pattern(size > 3 ? 3 * (size - 2) : 0);
            if (size > 3)
                ZevGeometryConverter::FillStripTriangleIndices(pattern.Data(), size);
            batch.ByCorners(size, first, p, size > 3 ? pattern.Data() : nullptr, cornerCounter, polygonCounter);
        } else {
            batch.ByControlPoints(size, first, p, cut.corners.GetArray() + cornerCounter, polygonVertices,
                                  cornerCounter, polygonCounter, triangles);
        }
        cornerCounter += 3 * triangles;
        polygonCounter += triangles;
    }
}

// The frame both methods share; byStrip picks the cut and the transfer
// form.
void RebuildTriangulatedMesh(ZevGeometryConverter& converter, ZevMesh* source, ZevMesh* mesh, bool byStrip);

ZevMesh* TriangulateMeshFrame(ZevGeometryConverter& converter, ZevMesh* source, bool byStrip)
{
    if (!source)
        return nullptr;
    ZevMesh* mesh = ZevMesh::Create(converter.GetManager(), "");
    if (!mesh)
        return nullptr;
    ZevLayerElementMaterial* indexedMaterial = converter.IndexDirectMaterials(source);
    RebuildTriangulatedMesh(converter, source, mesh, byStrip);
    converter.RestoreDirectMaterials(indexedMaterial);
    return mesh;
}

// Steps between the material indexing and its undoing.
void RebuildTriangulatedMesh(ZevGeometryConverter& converter, ZevMesh* source, ZevMesh* mesh, bool byStrip)
{
    mesh->Copy(*source);
    const int smoothingLayers = mesh->GetLayerCount(ZevLayerElement::Smoothing);
    for (int n = 0; n < smoothingLayers; ++n)
        converter.BuildPolygonSmoothingFromEdges(mesh, n);

    const int sourceEdgeCount = source->GetMeshEdgeCount();
    TriangulatedPolygons cut;
    cut.corners.Reserve(CountTriangleCorners(*source));
    if (byStrip)
        CutPolygonsByStrip(*source, cut, sourceEdgeCount > 0);
    else
        CutPolygonsByProjection(*source, cut);

    const int cornerCount = cut.corners.GetCount();
    const int triangleCount = cornerCount / 3;
    ZevArray<ConvertedSmoothing> convertedSmoothing;
    KeepConvertedSmoothing(*mesh, *source, convertedSmoothing);
    mesh->ClearPolygons(triangleCount, cornerCount);
    converter.ResizeLayerElementsForTriangles(mesh, cornerCount, triangleCount, true);
    ZevArray<ZevLayerElementNormal*> shapeNormals;
    ZevArray<ZevLayerElementNormal*> temporaries;
    converter.CreateShapeNormalTemps(mesh, shapeNormals, temporaries, cornerCount);

    // Held for reading through the whole rebuild.
    ZevLayer* sourceLayer0 = source->GetLayer(0);
    ZevLayerElementMaterial* sourceMaterial = sourceLayer0 ? sourceLayer0->GetMaterials() : nullptr;
    const bool polygonMaterials = sourceMaterial && sourceMaterial->GetMappingMode() == ZevLayerElement::ByPolygon &&
                                  ZevIsIndexedElement(*sourceMaterial);
    ZevLockedElementArray<int> materialIndices(polygonMaterials ? &sourceMaterial->GetIndexArray() : nullptr,
                                               ZevLayerElementArray::LockRead);

    int cornerCounter = 0;
    for (int p = 0; p < source->GetPolygonCount(); ++p) {
        const int material = p < materialIndices.GetCount() ? materialIndices.Read(p) : -1;
        for (int t = 0; t < cut.trianglesPerPolygon[p]; ++t, cornerCounter += 3) {
            mesh->BeginPolygon(material, -1, -1, false);
            for (int j = 0; j < 3; ++j)
                mesh->AddPolygon(cut.corners[cornerCounter + j], -1);
            mesh->EndPolygon();
        }
    }
    TransferElementsToTriangles(*mesh, *source, cut, byStrip, shapeNormals, temporaries, convertedSmoothing);
    for (int k = 0; k < shapeNormals.GetCount(); ++k)
        if (temporaries[k])
            ReturnShapeNormalTemporary(*shapeNormals[k], *temporaries[k]);
    ReleaseConvertedSmoothing(convertedSmoothing);

    if (sourceEdgeCount > 0) {
        if (byStrip)
            FixStripEdges(*mesh, sourceEdgeCount, cut);
        else
            RebuildEdgesFromPolygons(*mesh);
    }
}

} // namespace

ZevMesh* ZevGeometryConverter::TriangulateMeshByProjection(ZevMesh* source)
{
    return TriangulateMeshFrame(*this, source, false);
}

ZevMesh* ZevGeometryConverter::TriangulateMeshByStrip(ZevMesh* source)
{
    return TriangulateMeshFrame(*this, source, true);
}
