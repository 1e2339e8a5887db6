// Tangents and binormals from a UV set: a frame per triangle (polygons as
// fans), then averaged per control point over corners that share normal,
// UV index and handedness.

#include "scene/geometry/zev_mesh.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh_vector_math.h"

#include <cmath>
#include <cstring>

namespace {

using LE = ZevLayerElement;

using namespace zev_mesh_math;

// Fills a layer's tangent and binormal elements with one value per polygon vertex. The calls by
// name, by layer and for all sets pick a UV element and its layer;
// GenerateTangentsDataForUVElement does the rest. It collects one of these records per usable
// polygon corner, orders them by control point, numbers the groups of matching corners and writes
// each group's normalised sum back through polygonVertex. Layer 0 must already carry normals,
// whichever layer is written to.
struct TangentRecord {
    // Cleared once the frame has been added to an earlier record's sum, so each group is written
    // once.
    bool live;
    // -1 until numbered; numbers restart at 0 for each control point and compare only within its
    // list.
    int group;
    int polygonVertex;
    int uvIndex;
    int controlPoint;
    ZevVector4 normal;
    ZevVector4 tangent;
    ZevVector4 binormal;
};

// The normals may differ by 1e-6 per component, w included, so matching is not transitive.
// Handedness can be compared exactly because tangent w holds only 1 or -1.
bool SameCorner(const TangentRecord& a, const TangentRecord& b, bool ignoreTangentFlip)
{
    for (int c = 0; c < 4; ++c) {
        if (std::fabs(a.normal[c] - b.normal[c]) > 1e-6)
            return false;
    }
    return a.uvIndex == b.uvIndex && (ignoreTangentFlip || a.tangent[3] == b.tangent[3]);
}

// w of a summed frame vector: its sign.
ZevVector4 SignedUnit(const ZevVector4& sum)
{
    ZevVector4 unit = NormalisedXYZ(sum);
    // A sum of 0, as when a 1 and a -1 cancel, gives 1.
    unit[3] = sum[3] >= 0 ? 1.0 : -1.0;
    return unit;
}

} // namespace

// Treats position as a linear function of u and v, one axis at a time, then makes the u direction
// perpendicular to each corner's normal. Binormals are rebuilt from normal and tangent; the v
// direction only decides their sign.
void ZevMesh::ComputeTriangleTangentFrame(ZevVector4 tangents[3], ZevVector4 binormals[3], const ZevVector4 positions[3],
                                          const ZevVector4 normals[3], const ZevVector2 uvs[3])
{
    ZevVector4 tangent;
    ZevVector4 bitangent;
    for (int c = 0; c < 3; ++c) {
        const ZevVector4 a(positions[1][c] - positions[0][c], uvs[1][0] - uvs[0][0], uvs[1][1] - uvs[0][1]);
        const ZevVector4 b(positions[2][c] - positions[0][c], uvs[2][0] - uvs[0][0], uvs[2][1] - uvs[0][1]);
        // This is normal to the plane through the three (position, u, v) points, so the slopes
        // along u and v are -n[1]/n[0] and -n[2]/n[0]. With a = (2, 1, 0) and b = (0, 0, 1) it is
        // (1, -2, 0), a slope of 2 along u. Unit length keeps those ratios and frees the 1e-6 test
        // from the triangle's size.
        ZevVector4 n = NormalisedXYZ(Cross(a, b));
        // n[0] is zero when the UVs span no area; 1 keeps the divisions finite.
        if (std::fabs(n[0]) <= 1e-6)
            n[0] = 1.0;
        tangent[c] = -n[1] / n[0];
        bitangent[c] = -n[2] / n[0];
    }
    double handedness = 0.0;
    for (int k = 0; k < 3; ++k) {
        tangents[k] = NormalisedXYZ(tangent - normals[k] * Dot(tangent, normals[k]));
        // Summed over all corners before a sign is chosen, so the three share one handedness even
        // if their normals disagree.
        handedness += Dot(Cross(tangents[k], bitangent), normals[k]);
    }
    for (int k = 0; k < 3; ++k) {
        tangents[k][3] = handedness >= 0 ? 1.0 : -1.0;
        binormals[k] = NormalisedXYZ(Cross(normals[k], tangents[k]));
        binormals[k][3] = 1.0;
        if (handedness < 0) {
            for (int c = 0; c < 3; ++c)
                binormals[k][c] = -binormals[k][c];
        }
    }
}

bool ZevMesh::GenerateTangentsDataForUVElement(ZevLayerElementUV* uvElement, int layerIndex, bool overwrite,
                                               bool ignoreTangentFlip)
{
    ZevLayer* layer = GetLayer(0);
    if (!uvElement || !layer || !layer->GetNormals())
        return false;
    // Without overwrite the tangents kept are those of the layer written to:
    // another layer's set keeps its own.
    ZevLayer* written = GetLayer(layerIndex);
    if (!overwrite && written && written->GetTangents())
        return true;
    const int points = GetControlPointsCount();
    const char* uvName = uvElement->GetName().Buffer();

    ZevArray<TangentRecord> records;
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        const int size = mPolygons[p].size;
        // No triangle, so no record: these polygon vertices keep the values InitTangents leaves.
        if (size < 3)
            continue;
        const int first = mPolygons[p].firstPolygonVertex;
        ZevArray<ZevVector4> positions, normals;
        ZevArray<ZevVector2> uvs;
        ZevArray<int> uvIndices;
        if (!positions.Resize(size) || !normals.Resize(size) || !uvs.Resize(size) || !uvIndices.Resize(size))
            return false;
        for (int k = 0; k < size; ++k) {
            const int point = PointAt(first + k);
            positions[k] = point >= 0 ? mControlPoints[point] : ZevVector4();
            GetPolygonVertexNormal(p, k, normals[k]);
            GetPolygonVertexElementIndex(uvElement, p, k, uvIndices[k]);
            bool unmapped = false;
            if (!GetPolygonVertexUV(p, k, uvName, uvs[k], unmapped) || unmapped)
                uvs[k] = ZevVector2();
        }
        // A triangle is its own fan of one.
        for (int t = 0; t + 2 < size; ++t) {
            // With size 5 the triangles are (0, 1, 2), (0, 2, 3) and (0, 3, 4). The skip below
            // leaves corner 3 to the second and corner 4 to the third, so a corner yields at most
            // one record.
            const int corners[3] = {0, t + 1, t + 2};
            ZevVector4 triPositions[3], triNormals[3], tangents[3], binormals[3];
            ZevVector2 triUVs[3];
            for (int i = 0; i < 3; ++i) {
                triPositions[i] = positions[corners[i]];
                triNormals[i] = normals[corners[i]];
                triUVs[i] = uvs[corners[i]];
            }
            ComputeTriangleTangentFrame(tangents, binormals, triPositions, triNormals, triUVs);
            for (int i = 0; i < 3; ++i) {
                const int k = corners[i];
                // Corners 0 and 1 take their frame from the first triangle.
                if (t > 0 && i < 2)
                    continue;
                const int point = PointAt(first + k);
                if (point < 0)
                    continue;
                records.Add({true, -1, first + k, uvIndices[k], point, normals[k], tangents[i], binormals[i]});
            }
        }
    }

    // Records grouped by control point, each list in creation order.
    ZevArray<int> offsets, order, fill;
    if (!offsets.Resize(points + 1) || !fill.Resize(points) || (records.GetCount() > 0 && !order.Resize(records.GetCount())))
        return false;
    // Counting one slot ahead lets the running sum turn counts into starts: counts 2, 0, 3 become
    // offsets 0, 2, 2, 5, and point c owns order from offsets[c] up to offsets[c + 1].
    for (const TangentRecord& record : records)
        ++offsets[record.controlPoint + 1];
    for (int c = 0; c < points; ++c)
        offsets[c + 1] += offsets[c];
    for (int r = 0; r < records.GetCount(); ++r) {
        const int c = records[r].controlPoint;
        order[offsets[c] + fill[c]++] = r;
    }

    const int count = mPolygonVertices.GetCount();
    // Nothing is written to the layer before this call, so an earlier return leaves its old
    // tangents and binormals as they were.
    InitTangents(count, layerIndex, uvName);
    InitBinormals(count, layerIndex, uvName);
    ZevLayer* target = GetLayer(layerIndex);
    ZevLayerElementTangent* tangentElement = target ? target->GetTangents() : nullptr;
    ZevLayerElementBinormal* binormalElement = target ? target->GetBinormals() : nullptr;
    if (!tangentElement || !binormalElement)
        return false;
    ZevLayerElementArrayTemplate<ZevVector4>& tangentValues = tangentElement->GetDirectArray();
    ZevLayerElementArrayTemplate<ZevVector4>& binormalValues = binormalElement->GetDirectArray();
    const int tangentCount = tangentValues.GetCount();
    const int binormalCount = binormalValues.GetCount();

    for (int c = 0; c < points; ++c) {
        const int begin = offsets[c];
        const int end = offsets[c + 1];
        int counter = 0;
        for (int j = begin; j < end; ++j) {
            TangentRecord& first = records[order[j]];
            // True only for the first record of a list: its pass below numbers all the later ones.
            if (first.group == -1)
                first.group = counter;
            for (int k = j + 1; k < end; ++k) {
                TangentRecord& later = records[order[k]];
                // A match overrides an earlier number. If A matches B and B matches C but A does
                // not match C, the pass from A gives 0, 0, 1 and the pass from B moves C to 0.
                if (SameCorner(first, later, ignoreTangentFlip))
                    later.group = first.group;
                else if (later.group == -1)
                    later.group = ++counter;
            }
        }
        for (int j = begin; j < end; ++j) {
            TangentRecord& first = records[order[j]];
            if (!first.live)
                continue;
            // The sum is unweighted: a frame counts the same whatever the size or angle of its
            // triangle.
            ZevVector4 tangent = first.tangent;
            ZevVector4 binormal = first.binormal;
            for (int k = j + 1; k < end; ++k) {
                TangentRecord& later = records[order[k]];
                if (later.group == first.group) {
                    tangent += later.tangent;
                    binormal += later.binormal;
                    later.live = false;
                }
            }
            tangent = SignedUnit(tangent);
            binormal = SignedUnit(binormal);
            for (int k = j; k < end; ++k) {
                const TangentRecord& member = records[order[k]];
                if (k != j && member.group != first.group)
                    continue;
                if (member.polygonVertex < tangentCount)
                    tangentValues.SetAt(member.polygonVertex, tangent);
                if (member.polygonVertex < binormalCount)
                    binormalValues.SetAt(member.polygonVertex, binormal);
            }
        }
    }
    return true;
}

// The first match in layer, then channel order wins, and its tangents go to that same layer. A
// null name is treated as empty, and no match gives false.
bool ZevMesh::GenerateTangentsData(const char* uvSetName, bool overwrite, bool ignoreTangentFlip)
{
    const char* wanted = uvSetName ? uvSetName : "";
    for (int i = 0; i < GetLayerCount(); ++i) {
        for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
            ZevLayerElementUV* uv = GetLayer(i)->GetUVs(channel);
            if (uv && std::strcmp(uv->GetName().Buffer(), wanted) == 0)
                return GenerateTangentsDataForUVElement(uv, i, overwrite, ignoreTangentFlip);
        }
    }
    return false;
}

// Looks only at the layer's diffuse channel; a missing layer or UV set gives false.
bool ZevMesh::GenerateTangentsData(int uvLayerIndex, bool overwrite, bool ignoreTangentFlip)
{
    ZevLayer* layer = GetLayer(uvLayerIndex);
    ZevLayerElementUV* uv = layer ? layer->GetUVs(LE::TextureDiffuse) : nullptr;
    return uv && GenerateTangentsDataForUVElement(uv, uvLayerIndex, overwrite, ignoreTangentFlip);
}

bool ZevMesh::GenerateTangentsDataForAllUVSets(bool overwrite, bool ignoreTangentFlip)
{
    // Layers without any UV set leave this true.
    bool result = GetLayerCount() > 0;
    for (int i = 0; i < GetLayerCount(); ++i) {
        for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
            ZevLayerElementUV* uv = GetLayer(i)->GetUVs(channel);
            if (!uv)
                continue;
            // UV sets of one layer share its tangent element, so without overwrite the first set's
            // values stay and later calls return true at once.
            result = GenerateTangentsDataForUVElement(uv, i, overwrite, ignoreTangentFlip);
            if (!result)
                break;
        }
    }
    return result;
}
