// Generated normals: flat corner normals, replaced by the shared
// control-point normal where smoothing elements ask for it.

#include "scene/geometry/zev_mesh.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh_point_vertex_lists.h"
#include "scene/geometry/zev_mesh_vector_math.h"

#include <cmath>

namespace {

using LE = ZevLayerElement;

using namespace zev_mesh_math;

// An entry that nothing was added to yields (0, 0, 0, 1), so the division below is reached only
// with a count of two or more. GenerateNormals also passes entries that are already averaged and
// carry a count of 1; for those this just normalises the value again.
ZevVector4 AverageOf(const ZevMesh::NormalAccumulator& entry)
{
    if (entry.count < 1)
        return ZevVector4(0, 0, 0, 1);
    if (entry.count == 1)
        return NormalisedXYZ(entry.sum);
    return NormalisedXYZ(entry.sum / static_cast<double>(entry.count));
}

// The array's own values for one bulk write by the array's owner, when it
// holds count unlocked vectors; null otherwise (values then go one by one).
ZevVector4* WritableValues(ZevLayerElementArrayTemplate<ZevVector4>& array, int count)
{
    ZevLayerElementArrayStorage* storage = array.GetStorage();
    // The block is then indexed as a plain run of ZevVector4, so the stride has to equal its size
    // exactly. Because the counts match too, indices 0 to count - 1 stay inside the storage. A
    // null result is not an error: the caller falls back to SetAt.
    if (!storage || storage->GetCount() != count || array.IsInUse() || array.GetStride() != sizeof(ZevVector4))
        return nullptr;
    return reinterpret_cast<ZevVector4*>(storage->GetData());
}

// What clearing the element and InitNormals(count) leave once flat normals
// are written, except that the direct array keeps its memory and old
// values: regenerating the normals of a big mesh neither hands back nor
// faults in and zeroes again a block of that size. Only for count > 0,
// where every polygon vertex gets written.
void ResetForFlatNormals(ZevLayerElementNormal& element, int count, int points)
{
    element.SetMappingMode(count != points ? LE::ByPolygonVertex : LE::ByControlPoint);
    element.GetIndexArray().Clear();
    element.SetReferenceMode(LE::Direct);
    element.GetDirectArray().SetCount(count);
}

} // namespace

// The normal is the cross product of the two sides meeting at the corner and is left unnormalised,
// so corners with longer sides weigh more when normals are summed. With clockwise false, a corner
// at the origin with its next point on +x and its previous point on +y gives +z. When one of the
// three vertices or points is out of range the result is false and normal is left untouched. The
// polygon index itself is not checked here.
bool ZevMesh::CornerNormal(int polygon, int position, bool clockwise, ZevVector4& normal) const
{
    const int points = GetControlPointsCount();
    const int first = mPolygons[polygon].firstPolygonVertex;
    const int cur = first + position;
    const int prev = PreviousVertex(polygon, position);
    const int next = NextVertex(polygon, position);
    if (cur >= mPolygonVertices.GetCount() || prev >= mPolygonVertices.GetCount() || next >= mPolygonVertices.GetCount())
        return false;
    const int c = mPolygonVertices[cur];
    const int p = mPolygonVertices[prev];
    const int n = mPolygonVertices[next];
    if (c < 0 || c >= points || p < 0 || p >= points || n < 0 || n >= points)
        return false;
    const ZevVector4& at = mControlPoints[c];
    const ZevVector4& before = mControlPoints[p];
    const ZevVector4& after = mControlPoints[n];
    const ZevVector4 e1(before[0] - at[0], before[1] - at[1], before[2] - at[2]);
    const ZevVector4 e2(after[0] - at[0], after[1] - at[1], after[2] - at[2]);
    normal = clockwise ? Cross(e1, e2) : Cross(e2, e1);
    return true;
}

// Adds up the unnormalised corner normals of each control point and counts how many went in.
// Corners that CornerNormal rejects add neither to the sum nor to the count. Callers divide later
// through AverageOf, and they bound their loops by the array's own count as well, not only by the
// number of control points.
void ZevMesh::ComputeControlPointNormalSums(ZevArray<NormalAccumulator>& accumulators, bool clockwise) const
{
    accumulators.Clear();
    if (!accumulators.Resize(GetControlPointsCount()))
        return;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        for (int k = 0; k < mPolygons[p].size; ++k) {
            ZevVector4 normal;
            if (!CornerNormal(p, k, clockwise, normal))
                continue;
            // CornerNormal returned true, so this polygon vertex is known to name an existing
            // control point and can index the accumulators directly.
            NormalAccumulator& entry = accumulators[mPolygonVertices[mPolygons[p].firstPolygonVertex + k]];
            entry.sum += normal;
            ++entry.count;
        }
    }
}

// Calls store for each corner whose vertex index lies inside mPolygonVertices, polygon by polygon.
// A corner without a usable normal is reported with null instead of being skipped; the flat path
// of GenerateNormals needs that, because its reused array still holds old values that must be
// overwritten.
template <typename Store>
void ZevMesh::ForEachFlatNormal(bool clockwise, Store store) const
{
    // CornerNormal's checks, inlined: this loop is the whole cost of flat
    // normals on big meshes. store(v, unit normal or null when a point of
    // the corner is outside the points).
    const int vertexCount = mPolygonVertices.GetCount();
    const int pointCount = GetControlPointsCount();
    const int* vertices = mPolygonVertices.GetArray();
    const ZevVector4* points = mControlPoints.GetArray();
    // A vertex outside the array and a point outside the control points both become -1, so one
    // sign test per point covers both cases in the loop.
    const auto pointAt = [&](int vertex) {
        if (vertex < 0 || vertex >= vertexCount)
            return -1;
        const int point = vertices[vertex];
        return point >= 0 && point < pointCount ? point : -1;
    };
    for (const ZevMeshPolygon& record : mPolygons) {
        const int first = record.firstPolygonVertex;
        const int size = record.size;
        // The three points of a corner roll along the polygon.
        int before = size > 0 ? pointAt(first + size - 1) : -1;
        int c = size > 0 ? pointAt(first) : -1;
        // With first = 6 and size = 3 the corners read vertices (8, 6, 7), (6, 7, 8) and (7, 8, 6)
        // as before, c and after. The last corner wraps to the polygon's first vertex, and each
        // step looks up one new point instead of three.
        for (int k = 0; k < size; ++k) {
            const int v = first + k;
            const int after = pointAt(first + (k + 1 < size ? k + 1 : 0));
            const bool stored = v >= 0 && v < vertexCount;
            if (stored && (c < 0 || before < 0 || after < 0)) {
                store(v, nullptr);
            } else if (stored) {
                const ZevVector4& at = points[c];
                const ZevVector4 e1(points[before][0] - at[0], points[before][1] - at[1], points[before][2] - at[2]);
                const ZevVector4 e2(points[after][0] - at[0], points[after][1] - at[1], points[after][2] - at[2]);
                ZevVector4 normal = NormalisedXYZ(clockwise ? Cross(e1, e2) : Cross(e2, e1));
                // The fourth component is set to 1 whatever the normalising left there, in line
                // with the (0, 0, 0, 1) that stands for a missing normal.
                normal[3] = 1.0;
                store(v, &normal);
            }
            // The roll also happens when nothing was stored, otherwise the following corners would
            // be paired with the wrong neighbours.
            before = c;
            c = after;
        }
    }
}

// Gives each polygon vertex its own unit normal with a count of 1, in the same accumulator type as
// the shared sums, so that GenerateNormals can replace one by the other. Corners reported with
// null are skipped and keep the entry that Resize made.
void ZevMesh::ComputeCornerNormals(ZevArray<NormalAccumulator>& accumulators, bool clockwise) const
{
    accumulators.Clear();
    if (!accumulators.Resize(mPolygonVertices.GetCount()))
        return;
    ForEachFlatNormal(clockwise, [&](int v, const ZevVector4* unit) {
        if (unit)
            accumulators[v] = {*unit, 1};
    });
}

// Marks polygon vertices that should take the shared normal. Marks are only set and not cleared,
// so several smoothing elements add up. The caller has to size smooth to the polygon vertices
// beforehand. Elements mapped neither by polygon nor by edge mark nothing.
void ZevMesh::CollectSmoothVertices(ZevLayerElementSmoothing& smoothing, ZevArray<char>& smooth)
{
    ZevLayerElementArrayTemplate<int>& values = smoothing.GetDirectArray();
    ZevLayerElementArrayTemplate<int>& indices = smoothing.GetIndexArray();
    const int valueCount = values.GetCount();
    if (smoothing.GetMappingMode() == LE::ByPolygon) {
        const bool indexed = smoothing.GetReferenceMode() != LE::Direct;
        const int indexCount = indices.GetCount();
        for (int p = 0; p < mPolygons.GetCount(); ++p) {
            // For an indexed element the value position comes from the index array. A polygon
            // beyond the end of that array gets -1 and counts as not smooth.
            int at = p;
            if (indexed)
                at = p < indexCount ? indices.GetAt(p) : -1;
            if (at < 0 || at >= valueCount || values.GetAt(at) <= 0)
                continue;
            for (int k = 0; k < mPolygons[p].size; ++k)
                smooth[mPolygons[p].firstPolygonVertex + k] = 1;
        }
    } else if (smoothing.GetMappingMode() == LE::ByEdge) {
        for (int p = 0; p < mPolygons.GetCount(); ++p) {
            for (int k = 0; k < mPolygons[p].size; ++k) {
                const int edge = GetMeshEdgeIndexForPolygon(p, k);
                if (edge < 0 || edge >= valueCount || values.GetAt(edge) <= 0)
                    continue;
                int start = -1, end = -1;
                GetMeshEdgeVertices(edge, start, end);
                // The mark goes to the corners of this polygon at both ends of the edge. In a
                // polygon over points 4, 5, 6, 7 a smooth edge between 5 and 6 marks positions 1
                // and 2. A neighbour sharing the edge marks its own corners when the outer loop
                // reaches it.
                for (int j = 0; j < mPolygons[p].size; ++j) {
                    const int v = mPolygons[p].firstPolygonVertex + j;
                    if (mPolygonVertices[v] == start || mPolygonVertices[v] == end)
                        smooth[v] = 1;
                }
            }
        }
    }
}

// Works on layer 0 and fails only when there is no such layer; existing normals that may not be
// overwritten count as success. Three routes follow: one normal per control point, flat normals
// when there is no smoothing element, or flat normals with the marked corners replaced by shared
// ones. True is also returned when no normal element can be found after InitNormals.
bool ZevMesh::GenerateNormals(bool overwrite, bool byControlPoint, bool clockwise)
{
    ZevLayer* layer = GetLayer(0);
    if (!layer)
        return false;
    ZevLayerElementNormal* existing = layer->GetNormals();
    if (existing && !overwrite)
        return true;
    const int count = mPolygonVertices.GetCount();
    // Only the two routes that rebuild the element from scratch clear it here. The flat route
    // decides later, because clearing now would give up the memory that ResetForFlatNormals means
    // to keep.
    if (existing && (byControlPoint || GetElementSmoothingCount() > 0))
        existing->Clear();
    if (byControlPoint) {
        GenerateControlPointNormals(clockwise);
        return true;
    }
    if (GetElementSmoothingCount() == 0) {
        // Flat normals go straight into the element.
        if (existing && count > 0) {
            ResetForFlatNormals(*existing, count, GetControlPointsCount());
        } else {
            if (existing)
                existing->Clear();
            InitNormals(count);
        }
        // existing may be null at this point, so the element is looked up again after InitNormals.
        ZevLayerElementNormal* normals = layer->GetNormals();
        if (!normals)
            return true;
        ZevLayerElementArrayTemplate<ZevVector4>& direct = normals->GetDirectArray();
        // As AverageOf a single corner, or of none.
        const auto flat = [](const ZevVector4* unit) { return unit ? NormalisedXYZ(*unit) : ZevVector4(0, 0, 0, 1); };
        // Both branches store the same values for the same vertices. Direct memory access only
        // saves a SetAt call per vertex.
        if (ZevVector4* values = WritableValues(direct, count))
            ForEachFlatNormal(clockwise, [&](int v, const ZevVector4* unit) { values[v] = flat(unit); });
        else
            ForEachFlatNormal(clockwise, [&](int v, const ZevVector4* unit) { direct.SetAt(v, flat(unit)); });
        return true;
    }
    ZevArray<NormalAccumulator> corners;
    ComputeCornerNormals(corners, clockwise);
    ZevArray<NormalAccumulator> shared;
    ComputeControlPointNormalSums(shared, clockwise);
    // Averaging once per control point gives corners that share a point the same finished normal.
    // Corner normals (0, 0, 1) and (1, 0, 0) sum to (1, 0, 1) with count 2, average to (0.5, 0,
    // 0.5) and normalise to about (0.707, 0, 0.707). The count of 1 makes the last AverageOf
    // normalise without dividing again.
    for (NormalAccumulator& entry : shared)
        entry = {AverageOf(entry), 1};
    ZevArray<char> smooth;
    smooth.Resize(mPolygonVertices.GetCount());
    // The releases come before the Begin calls, and the End calls further down close those in
    // reverse order. The edge queries in CollectSmoothVertices have to run between them.
    ReleaseEdgeLookup();
    ReleaseNextControlPoint();
    BeginGetMeshEdgeIndexForPolygon();
    BeginGetMeshEdgeVertices();
    for (int n = 0; n < GetElementSmoothingCount(); ++n) {
        if (ZevLayerElementSmoothing* smoothing = GetElementSmoothing(n))
            CollectSmoothVertices(*smoothing, smooth);
    }
    // Only marked corners switch to the shared normal. The others keep the flat one, so a single
    // control point can end up with different normals in different polygons, which is what keeps a
    // hard edge hard.
    for (int v = 0; v < smooth.GetCount() && v < corners.GetCount(); ++v) {
        const int point = mPolygonVertices[v];
        if (smooth[v] && point >= 0 && point < shared.GetCount())
            corners[v] = shared[point];
    }
    EndGetMeshEdgeVertices();
    EndGetMeshEdgeIndexForPolygon();
    InitNormals(count);
    ZevLayerElementNormal* normals = layer->GetNormals();
    if (!normals)
        return true;
    ZevLayerElementArrayTemplate<ZevVector4>& direct = normals->GetDirectArray();
    ZevVector4* values = WritableValues(direct, count);
    for (int v = 0; v < count && v < corners.GetCount(); ++v) {
        if (values)
            values[v] = AverageOf(corners[v]);
        else
            direct.SetAt(v, AverageOf(corners[v]));
    }
    return true;
}

// Here the shared sums are the final result: one averaged normal per control point, with no regard
// to smoothing elements. InitNormals has to run before the element is fetched, since there may
// have been none.
void ZevMesh::GenerateControlPointNormals(bool clockwise)
{
    ZevArray<NormalAccumulator> sums;
    ComputeControlPointNormalSums(sums, clockwise);
    const int count = GetControlPointsCount();
    InitNormals(count);
    ZevLayer* layer = GetLayer(0);
    ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals)
        return;
    // The mapping is set outright instead of being left to InitNormals, which is given nothing but
    // a count.
    normals->SetMappingMode(LE::ByControlPoint);
    ZevLayerElementArrayTemplate<ZevVector4>& direct = normals->GetDirectArray();
    for (int c = 0; c < count && c < sums.GetCount(); ++c)
        direct.SetAt(c, AverageOf(sums[c]));
}

// Recomputes the control-point normals for counter-clockwise polygons and compares them with the
// stored ones. A single stored normal that matches is enough for true; it is not a majority vote.
// An indexed element must have exactly one index per control point, and points whose index falls
// outside the values are passed over.
bool ZevMesh::CheckIfVertexNormalsCCW()
{
    ZevLayer* layer = GetLayer(0);
    ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals)
        return false;
    ZevLayerElementArrayTemplate<ZevVector4>& direct = normals->GetDirectArray();
    const int directCount = direct.GetCount();
    if (directCount <= 0)
        return false;
    const int points = GetControlPointsCount();
    const bool indexed = normals->GetReferenceMode() != LE::Direct;
    ZevLayerElementArrayTemplate<int>& indices = normals->GetIndexArray();
    if (indexed && indices.GetCount() != points)
        return false;
    ZevArray<NormalAccumulator> sums;
    ComputeControlPointNormalSums(sums, false);
    for (int c = 0; c < points && c < sums.GetCount(); ++c) {
        const int at = indexed ? indices.GetAt(c) : c;
        if (at < 0 || at >= directCount)
            continue;
        const ZevVector4 difference = direct.GetAt(at) - AverageOf(sums[c]);
        // The distance covers the fourth component too, so a differing fourth value alone can
        // prevent a match. With equal fourth values, a unit normal tilted by 0.005 still matches,
        // while a flipped one is 2 away and does not.
        const double length = std::sqrt(difference[0] * difference[0] + difference[1] * difference[1] +
                                        difference[2] * difference[2] + difference[3] * difference[3]);
        if (length < 0.01)
            return true;
    }
    return false;
}

namespace {

// With equal modes and array sizes, a value index that is in range for one element is in range for
// the other. AverageSharedNormals depends on this when it reads both arrays after checking against
// one count. The contents of the index arrays are not compared.
bool SameLayout(ZevLayerElementNormal& a, ZevLayerElementNormal& b)
{
    if (a.GetMappingMode() != b.GetMappingMode() || a.GetReferenceMode() != b.GetReferenceMode() ||
        a.GetDirectArray().GetCount() != b.GetDirectArray().GetCount())
        return false;
    return a.GetReferenceMode() == LE::Direct || a.GetIndexArray().GetCount() == b.GetIndexArray().GetCount();
}

// The tolerance applies to each component separately. Agreement does not carry over: two normals
// can each agree with a third and still differ from one another by more than 1e-6.
bool Agree(const ZevVector4& a, const ZevVector4& b)
{
    for (int c = 0; c < 4; ++c) {
        if (std::fabs(a[c] - b[c]) > 1e-6)
            return false;
    }
    return true;
}

} // namespace

// The other mesh decides which corners belong together, and this mesh supplies and receives the
// values: where corners of a control point agree in other, their normals here are replaced by a
// common average. Both meshes need identical polygons and matching normal elements. These checks
// come before the first write, so false means nothing was changed.
bool ZevMesh::AverageSharedNormals(const ZevMesh* other)
{
    if (!other || other->mControlPoints.GetCount() != mControlPoints.GetCount() ||
        other->mPolygons.GetCount() != mPolygons.GetCount() ||
        other->mPolygonVertices.GetCount() != mPolygonVertices.GetCount() ||
        other->GetElementNormalCount() != GetElementNormalCount())
        return false;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        if (mPolygons[p].size != other->mPolygons[p].size)
            return false;
    }
    for (int v = 0; v < mPolygonVertices.GetCount(); ++v) {
        if (mPolygonVertices[v] != other->mPolygonVertices[v])
            return false;
    }
    // The getters used below are not const; the other mesh's normals are only read through this
    // pointer.
    auto* source = const_cast<ZevMesh*>(other);
    for (int i = 0; i < GetElementNormalCount(); ++i) {
        if (!GetElementNormal(i) || !source->GetElementNormal(i) || !SameLayout(*GetElementNormal(i), *source->GetElementNormal(i)))
            return false;
    }
    ZevControlPointPolygonVertexLists lists;
    if (!lists.Fill(*this))
        return false;
    for (int i = 0; i < GetElementNormalCount(); ++i) {
        ZevLayerElementNormal& mine = *GetElementNormal(i);
        ZevLayerElementNormal& theirs = *source->GetElementNormal(i);
        ZevLayerElementArrayTemplate<ZevVector4>& values = mine.GetDirectArray();
        ZevLayerElementArrayTemplate<ZevVector4>& reference = theirs.GetDirectArray();
        const int valueCount = values.GetCount();
        const bool indexed = mine.GetReferenceMode() != LE::Direct;
        ZevLayerElementArrayTemplate<int>& indices = mine.GetIndexArray();
        const int indexCount = indices.GetCount();
        // Turns a list entry into a position among the normals. Indexed elements go through this
        // mesh's index array, and an entry outside it becomes -1, which the pair loop skips.
        const auto mapped = [&](int entry) {
            if (!indexed)
                return entry;
            return entry >= 0 && entry < indexCount ? indices.GetAt(entry) : -1;
        };
        for (int c = 0; c < lists.GetCount(); ++c) {
            const ZevArray<int>& list = *lists.GetList(c);
            // Control points used by at most two polygon vertices are left as they are.
            if (list.GetCount() <= 2)
                continue;
            ZevArray<int> shared;
            for (int l = 0; l < list.GetCount(); ++l) {
                for (int m = l + 1; m < list.GetCount(); ++m) {
                    const int a = mapped(list[l]);
                    const int b = mapped(list[m]);
                    if (a < 0 || b < 0 || a >= valueCount || b >= valueCount)
                        continue;
                    if (!Agree(reference.GetAt(a), reference.GetAt(b)))
                        continue;
                    // Two corners can reach the same value through the index array. Adding each
                    // position once keeps such a value from counting double in the average and in
                    // the divisor.
                    if (shared.Find(a) < 0)
                        shared.Add(a);
                    if (shared.Find(b) < 0)
                        shared.Add(b);
                }
            }
            if (shared.IsEmpty())
                continue;
            ZevVector4 sum;
            for (int at : shared)
                sum += values.GetAt(at);
            const ZevVector4 average = NormalisedXYZ(sum / static_cast<double>(shared.GetCount()));
            // The sum is complete before the first write, because the values averaged are the same
            // ones being replaced.
            for (int at : shared)
                values.SetAt(at, average);
        }
    }
    return true;
}
