/*
 * Carries layer-element entries from a source mesh to the triangles that replace its polygons.
 * Destination arrays are sized first, because the copy writes only inside the size it finds when
 * it locks them. Entries then move polygon by polygon, with a running corner position and a
 * running triangle position saying where the next polygon's output starts. The per-mesh calls look
 * up the element pairs and lock their arrays again for each polygon, whereas the batch builds its
 * pairs once and keeps the locks until it is destroyed. Both routes end in the same transfer
 * templates, so they write the same entries for the same pairs.
 */
#include "scene/processing/converter/zev_layer_element_transfer.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/processing/converter/zev_deformer_transfer.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <new>
#include <type_traits>

namespace {

// The array a triangulation resizes: the index array of an indexed
// element, the direct array of a Direct one, null for unknown modes.
ZevLayerElementArray* ArrayFollowingTriangles(ZevLayerElement& element)
{
    // For an indexed element only the index array follows the triangles; its direct array is left
    // alone, so the indices copied later still refer to the same values.
    switch (element.GetReferenceMode()) {
    case ZevLayerElement::Direct:
        return element.DirectArrayOrNull();
    case ZevLayerElement::Index:
    case ZevLayerElement::IndexToDirect:
        return element.IndexArrayOrNull();
    default:
        return nullptr;
    }
}

// The transferred element pairs of every layer the two meshes share.
template <typename Visit>
void ForEachMeshElementPair(ZevMesh& mesh, ZevMesh& source, Visit visit)
{
    // Layers are paired by position. Layers of the mesh beyond those of the source are passed
    // over, and their elements receive nothing.
    for (int i = 0; i < mesh.GetLayerCount(); ++i)
        if (ZevLayer* sourceLayer = source.GetLayer(i))
            ZevForEachTransferredElementPair(mesh.GetLayer(i), sourceLayer, visit);
}

} // namespace

// The counts are totals for the whole result, not for one polygon. A quad and a triangle become
// three triangles, so a by-polygon-vertex element gets 9 entries and a by-polygon element 3. Other
// mappings keep their arrays, since the transfer writes nothing for them.
void ZevGeometryConverter::ResizeElementForTriangles(ZevLayerElement* element, int cornerCount, int triangleCount,
                                                     bool clear)
{
    if (!element)
        return;
    int size = 0;
    if (element->GetMappingMode() == ZevLayerElement::ByPolygonVertex)
        size = cornerCount;
    else if (element->GetMappingMode() == ZevLayerElement::ByPolygon)
        size = triangleCount;
    else
        return;
    ZevLayerElementArray* array = ArrayFollowingTriangles(*element);
    if (!array)
        return;
    // Clearing first means no entry from before the triangulation is handed on to the resize.
    if (clear)
        array->Clear();
    array->Resize(size);
}

void ZevGeometryConverter::ResizeLayerElementsForTriangles(ZevMesh* mesh, int cornerCount, int triangleCount,
                                                           bool clear)
{
    if (!mesh)
        return;
    for (int i = 0; i < mesh->GetLayerCount(); ++i) {
        ZevLayer* layer = mesh->GetLayer(i);
        // The layer stands in for the source: only the destination matters.
        ZevForEachTransferredElementPair(layer, layer, [&](ZevLayerElement* element, ZevLayerElement*, auto) {
            ResizeElementForTriangles(element, cornerCount, triangleCount, clear);
        });
    }
}

// T must be the value type of both elements, because the casts are unchecked. An indexed
// destination takes the source's index as it stands, so its direct array has to hold the same
// values in the same order; a Direct source has no index to give and yields -1. A Direct
// destination takes the value resolved through the source's indices.
template <typename T>
void ZevGeometryConverter::CopyElementByControlPoints(ZevLayerElement* destination, ZevLayerElement* source,
                                                      int polygonSize, int firstCorner, int polygon,
                                                      const int* triangles, const int* polygonVertices,
                                                      int cornerCounter, int polygonCounter, int triangleCount)
{
    if (!destination || !source || polygonSize < 3)
        return;
    ZevElementEntryReader<T> reader(*static_cast<ZevLayerElementTemplate<T>*>(source));
    ZevElementEntryWriter<T> writer(*static_cast<ZevLayerElementTemplate<T>*>(destination));
    ZevTransferPolygonByControlPoints(writer, destination->GetMappingMode(), reader, polygonSize, firstCorner, polygon,
                                      triangles, polygonVertices, cornerCounter, polygonCounter, triangleCount);
}

// Works from corner offsets instead of control points, so two corners on the same control point
// keep their own entries. With firstCorner 10, offset 3 reads source corner 13. For a polygon that
// is already a triangle the list may be null.
template <typename T>
void ZevGeometryConverter::CopyElementByCorners(ZevLayerElement* destination, ZevLayerElement* source, int polygonSize,
                                                int firstCorner, int polygon, const int* triangles, int cornerCounter,
                                                int polygonCounter)
{
    if (!destination || !source || polygonSize < 3)
        return;
    ZevElementEntryReader<T> reader(*static_cast<ZevLayerElementTemplate<T>*>(source));
    ZevElementEntryWriter<T> writer(*static_cast<ZevLayerElementTemplate<T>*>(destination));
    ZevTransferPolygonByCorners(writer, destination->GetMappingMode(), reader, polygonSize, firstCorner, polygon,
                                triangles, cornerCounter, polygonCounter);
}

// The template bodies live in this source file, so other files can link only to the instances
// listed here. A new value type among the transferred pairs needs a line in each of these lists.
template void ZevGeometryConverter::CopyElementByControlPoints<ZevVector4>(ZevLayerElement*, ZevLayerElement*, int,
                                                                           int, int, const int*, const int*, int, int,
                                                                           int);
template void ZevGeometryConverter::CopyElementByControlPoints<void*>(ZevLayerElement*, ZevLayerElement*, int, int, int,
                                                                      const int*, const int*, int, int, int);
template void ZevGeometryConverter::CopyElementByControlPoints<ZevColor>(ZevLayerElement*, ZevLayerElement*, int, int,
                                                                         int, const int*, const int*, int, int, int);
template void ZevGeometryConverter::CopyElementByControlPoints<int>(ZevLayerElement*, ZevLayerElement*, int, int, int,
                                                                    const int*, const int*, int, int, int);
template void ZevGeometryConverter::CopyElementByControlPoints<ZevVector2>(ZevLayerElement*, ZevLayerElement*, int,
                                                                           int, int, const int*, const int*, int, int,
                                                                           int);
template void ZevGeometryConverter::CopyElementByCorners<ZevVector4>(ZevLayerElement*, ZevLayerElement*, int, int, int,
                                                                     const int*, int, int);
template void ZevGeometryConverter::CopyElementByCorners<void*>(ZevLayerElement*, ZevLayerElement*, int, int, int,
                                                                const int*, int, int);
template void ZevGeometryConverter::CopyElementByCorners<ZevColor>(ZevLayerElement*, ZevLayerElement*, int, int, int,
                                                                   const int*, int, int);
template void ZevGeometryConverter::CopyElementByCorners<int>(ZevLayerElement*, ZevLayerElement*, int, int, int,
                                                              const int*, int, int);
template void ZevGeometryConverter::CopyElementByCorners<ZevVector2>(ZevLayerElement*, ZevLayerElement*, int, int, int,
                                                                     const int*, int, int);

// Both counters are only read here, so the caller moves them on by 3 * triangleCount and
// triangleCount before the next polygon. Corners are found by control point and the first match
// wins: for a polygon on points 5, 6, 5, 7 starting at corner 10, each triangle corner on point 5
// reads corner 10, never 12.
void ZevGeometryConverter::CopyLayerElementsByControlPoints(ZevMesh* mesh, ZevMesh* source, int polygon,
                                                            const int* triangles, int* cornerCounter,
                                                            int* polygonCounter, int triangleCount)
{
    if (!mesh || !source || !cornerCounter || !polygonCounter || polygon < 0 || polygon >= source->GetPolygonCount())
        return;
    const int size = source->GetPolygonSize(polygon);
    const int first = source->GetPolygonVertexIndex(polygon);
    const int* polygonVertices = source->GetPolygonVertices();
    // The tag is a null pointer used only for its type: a void** tag makes T void*, the value type
    // of materials and textures.
    ForEachMeshElementPair(*mesh, *source, [&](ZevLayerElement* destination, ZevLayerElement* from, auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        CopyElementByControlPoints<T>(destination, from, size, first, polygon, triangles, polygonVertices,
                                      *cornerCounter, *polygonCounter, triangleCount);
    });
}

void ZevGeometryConverter::CopyLayerElementsByCorners(ZevMesh* mesh, ZevMesh* source, int polygon,
                                                      const int* triangles, int* cornerCounter, int* polygonCounter)
{
    if (!mesh || !source || !cornerCounter || !polygonCounter || polygon < 0 || polygon >= source->GetPolygonCount())
        return;
    const int size = source->GetPolygonSize(polygon);
    const int first = source->GetPolygonVertexIndex(polygon);
    ForEachMeshElementPair(*mesh, *source, [&](ZevLayerElement* destination, ZevLayerElement* from, auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        CopyElementByCorners<T>(destination, from, size, first, polygon, triangles, *cornerCounter, *polygonCounter);
    });
    // The counters move only after every pair is done, so all elements write this polygon at the
    // same positions. A pentagon adds 9 corners and 3 triangles. A polygon below three corners
    // wrote nothing and leaves the counters where they were.
    if (size >= 3) {
        *cornerCounter += 3 * size - 6;
        *polygonCounter += size - 2;
    }
}

// Both arrays should come in empty: the second loop covers all of shapeNormals, so only then does
// temporaries[k] belong to shapeNormals[k]. The shapes' own normals are not changed, and the
// temporaries are left for the caller to deal with.
void ZevGeometryConverter::CreateShapeNormalTemps(ZevMesh* mesh, ZevArray<ZevLayerElementNormal*>& shapeNormals,
                                                  ZevArray<ZevLayerElementNormal*>& temporaries, int cornerCount)
{
    if (!mesh)
        return;
    ForEachBlendShapeChannel(*mesh, [&](int, int, ZevBlendShape&, ZevBlendShapeChannel& channel) {
        for (int s = 0; s < channel.GetTargetShapeCount(); ++s) {
            ZevShape* shape = channel.GetTargetShape(s);
            for (int e = 0; shape && e < shape->GetElementNormalCount(); ++e) {
                ZevLayerElementNormal* normals = shape->GetElementNormal(e);
                if (normals && normals->GetMappingMode() == ZevLayerElement::ByPolygonVertex)
                    shapeNormals.Add(normals);
            }
        }
        return true;
    });
    for (int k = 0; k < shapeNormals.GetCount(); ++k) {
        ZevLayerElementNormal* temporary = ZevLayerElementNormal::Create(mesh, "temp");
        if (temporary) {
            // Direct by polygon vertex whatever the shape's reference mode, so each corner holds
            // its own resolved normal. The array is sized now because a transfer into an empty one
            // would write nothing.
            temporary->SetMappingMode(ZevLayerElement::ByPolygonVertex);
            temporary->SetReferenceMode(ZevLayerElement::Direct);
            temporary->GetDirectArray().Resize(cornerCount);
        }
        // A failed creation is added as null to keep the two arrays in step, so callers must check
        // each entry.
        temporaries.Add(temporary);
    }
}

// Pairs are built by placement new in ZevMalloc memory, so they are destroyed by hand and then
// freed, not deleted. The virtual destructor ends the typed reader and writer, which releases
// their array locks.
ZevTriangleTransferBatch::~ZevTriangleTransferBatch()
{
    for (Pair* pair : mPairs) {
        pair->~Pair();
        ZevFree(pair);
    }
}

// Building the pair locks its arrays and fixes their counts, so the destination must already have
// its final size. T is not checked against the elements. A pair that cannot be allocated is left
// out without a report; only GetPairCount shows it.
template <typename T>
void ZevTriangleTransferBatch::AddPair(ZevLayerElement* destination, ZevLayerElement* source)
{
    if (!destination || !source)
        return;
    const int mapping = destination->GetMappingMode();
    if (mapping != ZevLayerElement::ByPolygonVertex && mapping != ZevLayerElement::ByPolygon)
        return;
    void* memory = ZevMalloc(sizeof(TypedPair<T>));
    if (!memory)
        return;
    Pair* pair = new (memory) TypedPair<T>(*static_cast<ZevLayerElementTemplate<T>*>(destination),
                                           *static_cast<ZevLayerElementTemplate<T>*>(source));
    // A negative result means the array did not take the pair. The batch's destructor would then
    // never see it, so its locks and memory are released here.
    if (mPairs.Add(pair) < 0) {
        pair->~Pair();
        ZevFree(memory);
    }
}

template void ZevTriangleTransferBatch::AddPair<ZevVector4>(ZevLayerElement*, ZevLayerElement*);
template void ZevTriangleTransferBatch::AddPair<void*>(ZevLayerElement*, ZevLayerElement*);
template void ZevTriangleTransferBatch::AddPair<ZevColor>(ZevLayerElement*, ZevLayerElement*);
template void ZevTriangleTransferBatch::AddPair<int>(ZevLayerElement*, ZevLayerElement*);
template void ZevTriangleTransferBatch::AddPair<ZevVector2>(ZevLayerElement*, ZevLayerElement*);

// The counters come by value, so the caller advances them after each polygon. polygonVertices is
// read from firstCorner on without a bounds check and must cover the whole polygon.
void ZevTriangleTransferBatch::ByControlPoints(int polygonSize, int firstCorner, int polygon, const int* triangles,
                                               const int* polygonVertices, int cornerCounter, int polygonCounter,
                                               int triangleCount)
{
    for (Pair* pair : mPairs)
        pair->ByControlPoints(polygonSize, firstCorner, polygon, triangles, polygonVertices, cornerCounter,
                              polygonCounter, triangleCount);
}

// Unlike CopyLayerElementsByCorners, this does not advance the counters. A quad with offsets 0, 1,
// 2, 0, 2, 3, cornerCounter 12 and polygonCounter 4 fills corner entries 12 to 17 or polygon
// entries 4 and 5, depending on each pair's mapping; the next polygon then starts at 18 and 6.
void ZevTriangleTransferBatch::ByCorners(int polygonSize, int firstCorner, int polygon, const int* triangles,
                                         int cornerCounter, int polygonCounter)
{
    for (Pair* pair : mPairs)
        pair->ByCorners(polygonSize, firstCorner, polygon, triangles, cornerCounter, polygonCounter);
}
