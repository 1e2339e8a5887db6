// The fix-up after a read that turns what files store into what the
// toolkit works with: shapes stored as sparse offsets from their base become full shapes with absolute points
// and normals. An animated weight that older writers kept on the base
// geometry, in a property named like the shape, moves onto the channel.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_reader_fixups.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_array_storage.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/io/zev_read_connections.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Absolute and applied to each component separately, not to the length of a vector.
constexpr double kZev7ShapeTolerance = 1e-6;

// All four components count, w included. A NaN component fails the comparison and so passes as
// zero.
bool Zev7IsZeroOffset(const ZevVector4& value)
{
    for (int c = 0; c < 4; ++c) {
        if (std::fabs(value[c]) > kZev7ShapeTolerance)
            return false;
    }
    return true;
}

// True as soon as one component is further apart than the tolerance, which keeps rounding noise
// between generated and stored normals from counting as a change.
bool Zev7Differs(const ZevVector4& a, const ZevVector4& b)
{
    for (int c = 0; c < 4; ++c) {
        if (std::fabs(a[c] - b[c]) > kZev7ShapeTolerance)
            return true;
    }
    return false;
}

// The normalized sum of a normal and an offset (x, y, z); w of the normal.
ZevVector4 Zev7OffsetNormal(const ZevVector4& normal, const ZevVector4& offset)
{
    const double x = normal[0] + offset[0];
    const double y = normal[1] + offset[1];
    const double z = normal[2] + offset[2];
    const double length = std::sqrt(x * x + y * y + z * z);
    // Opposite vectors such as (0, 0, 1) and (0, 0, -1) cancel out; the zero sum is returned as it
    // is because dividing by its length would give NaN.
    if (length <= 0.0)
        return ZevVector4(x, y, z, normal[3]);
    // For example (0, 0, 1) plus (1, 0, 0) has length 1.414 and becomes about (0.707, 0, 0.707).
    return ZevVector4(x / length, y / length, z / length, normal[3]);
}

// The values of a vector array in place; null when they are not stored
// as plain vectors (the slow per-value access serves then).
ZevVector4* Zev7StoredVectors(ZevLayerElementArrayTemplate<ZevVector4>& array)
{
    ZevLayerElementArrayStorage* storage = array.GetStorage();
    // The cast below is valid only when elements lie exactly one ZevVector4 apart, hence the
    // stride test. The pointer belongs to the array's storage, so fetch it again after the array
    // is resized.
    if (!storage || array.IsInUse() || array.GetStride() != sizeof(ZevVector4))
        return nullptr;
    return reinterpret_cast<ZevVector4*>(storage->GetData());
}

// The layer-0 normals of a geometry resolved to one value per mapped item
// (index-to-direct looked up); empty without normals.
std::vector<ZevVector4> Zev7ResolvedNormals(ZevGeometryBase& geometry)
{
    std::vector<ZevVector4> values;
    ZevLayer* layer = geometry.GetLayer(0);
    ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals)
        return values;
    auto& direct = normals->GetDirectArray();
    const int directCount = direct.GetCount();
    const ZevVector4* stored = Zev7StoredVectors(direct);
    const auto directAt = [&](int i) { return stored ? stored[i] : direct.GetAt(i); };
    if (normals->GetReferenceMode() == ZevLayerElement::Direct) {
        if (stored)
            return std::vector<ZevVector4>(stored, stored + directCount);
        values.reserve(size_t(directCount));
        for (int i = 0; i < directCount; ++i)
            values.push_back(directAt(i));
        return values;
    }
    auto& indices = normals->GetIndexArray();
    const int count = indices.GetCount();
    values.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int index = indices.GetAt(i);
        // A bad index yields a zero vector instead of being dropped, so that position i in the
        // result still means mapped item i.
        values.push_back(index >= 0 && index < directCount ? directAt(index) : ZevVector4(0, 0, 0, 0));
    }
    return values;
}

// Replaces the whole direct array. The count is set before the pointer is fetched, as resizing may
// move the storage.
void Zev7SetDirectValues(ZevLayerElementNormal& element, const std::vector<ZevVector4>& values)
{
    auto& direct = element.GetDirectArray();
    direct.SetCount(int(values.size()));
    if (ZevVector4* stored = Zev7StoredVectors(direct)) {
        std::copy(values.begin(), values.end(), stored);
        return;
    }
    for (size_t i = 0; i < values.size(); ++i)
        direct.SetAt(int(i), values[i]);
}

// What one call keeps from shape to shape while the base's point count
// stays: the work mesh and the per-point lists built from it.
struct Zev7ShapeWork {
    ZevMesh* mesh = nullptr;
    // No real point count equals -1, so the first base handled always asks for a copy.
    int previousCount = -1;
    // Set by CompleteShapes when the point count changes and cleared once Zev7CompleteShapeNormals
    // has copied a base into the work mesh.
    bool copyNeeded = true;
    // Point count the two lists below were built for; -1 makes the first use build them.
    int listsBuiltFor = -1;
    // Per point, the positions in the polygon vertex array that refer to it, which are also the
    // positions of its normals when these are mapped by polygon vertex.
    std::vector<std::vector<int>> polygonVerticesOfPoint;
    // Per point, the points that share a polygon edge with it, each listed once.
    std::vector<std::vector<int>> neighboursOfPoint;
    // The resolved normals of the last base that has its own.
    const ZevGeometryBase* normalsOf = nullptr;
    std::vector<ZevVector4> baseNormals;

    // Walks each polygon as a closed loop of edges and rebuilds both lists from nothing. The mesh
    // must already hold its copy of a base and its final point count, because the lists are sized
    // by that count.
    void BuildLists()
    {
        const int points = mesh->GetControlPointsCount();
        listsBuiltFor = points;
        polygonVerticesOfPoint.assign(size_t(points), {});
        neighboursOfPoint.assign(size_t(points), {});
        const int* vertices = mesh->GetPolygonVertices();
        const auto join = [this](int a, int b) {
            std::vector<int>& list = neighboursOfPoint[size_t(a)];
            for (int known : list)
                if (known == b)
                    return;
            list.push_back(b);
        };
        for (int polygon = 0; polygon < mesh->GetPolygonCount(); ++polygon) {
            const int first = mesh->GetPolygonVertexIndex(polygon);
            const int size = mesh->GetPolygonSize(polygon);
            for (int position = 0; position < size; ++position) {
                const int a = vertices[first + position];
                // The modulo closes the loop: in a quad, position 3 pairs with position 0.
                const int b = vertices[first + (position + 1) % size];
                // Points outside the mesh would index past the lists, so an edge with such an end
                // is passed over.
                if (a < 0 || a >= points || b < 0 || b >= points)
                    continue;
                polygonVerticesOfPoint[size_t(a)].push_back(first + position);
                // A repeated point in a polygon is no neighbour of itself.
                if (a != b) {
                    join(a, b);
                    join(b, a);
                }
            }
        }
    }
};

// The offsets of one shape as read, before it is expanded.
struct Zev7SparseShape {
    // Holds only points the base has, so they can index the base's points unchecked.
    std::vector<int> indices;
    std::vector<ZevVector4> offsets;
    // Position in indices per base point; -1 for none.
    std::vector<int> positionOfPoint;
    std::vector<ZevVector4> normalOffsets;
    // Stays true for a shape without normal offsets, which is thus treated like one whose offsets
    // are all zero.
    bool allNormalOffsetsZero = true;
};

// Step 2: normals for a shape of a mesh.
void Zev7CompleteShapeNormals(ZevShape& shape, ZevMesh& base, Zev7SparseShape& sparse, Zev7ShapeWork& work)
{
    if (shape.GetLayerCount() == 0)
        shape.CreateLayer();
    ZevLayer* layer = shape.GetLayer(0);
    if (!layer)
        return;
    ZevLayerElementNormal* element = layer->GetNormals();
    if (!element) {
        element = ZevLayerElementNormal::Create(&shape, "");
        if (!element)
            return;
        layer->SetNormals(element);
    }
    const ZevLayer* baseLayer = base.GetLayer(0);
    const ZevLayerElementNormal* baseElement = baseLayer ? baseLayer->GetNormals() : nullptr;
    // A base without normals is handled by control point, which also means baseElement is non-null
    // wherever the other mapping is used.
    const bool byControlPoint =
        !baseElement || baseElement->GetMappingMode() == ZevLayerElement::ByControlPoint;
    element->SetMappingMode(byControlPoint ? ZevLayerElement::ByControlPoint : baseElement->GetMappingMode());
    element->SetReferenceMode(ZevLayerElement::Direct);

    // The element still holds the offsets from the file here; they must be saved before
    // Zev7SetDirectValues replaces them with full normals.
    auto& asRead = element->GetDirectArray();
    for (int i = 0; i < asRead.GetCount(); ++i) {
        sparse.normalOffsets.push_back(asRead.GetAt(i));
        if (!Zev7IsZeroOffset(sparse.normalOffsets.back()))
            sparse.allNormalOffsetsZero = false;
    }

    ZevMesh& mesh = *work.mesh;
    // Copying a base is the costly step, so consecutive shapes over the same point count share one
    // copy and only the points are replaced.
    if (work.copyNeeded) {
        mesh.Copy(base);
        work.copyNeeded = false;
    }
    const int points = shape.GetControlPointsCount();
    // The points are written through a raw pointer, so the count has to be set before that pointer
    // is fetched.
    mesh.SetControlPointCount(points);
    ZevVector4* target = mesh.GetControlPoints();
    const ZevVector4* source = shape.GetControlPoints();
    for (int i = 0; target && source && i < points; ++i)
        target[i] = source[i];
    mesh.GenerateNormals(true, byControlPoint, false);

    std::vector<ZevVector4> generated = Zev7ResolvedNormals(mesh);
    // Resolved once per base and reused while consecutive shapes share it.
    if (baseElement && work.normalsOf != &base) {
        work.baseNormals = Zev7ResolvedNormals(base);
        work.normalsOf = &base;
    }
    // Without base normals the generated ones take their place, so a stored offset always has a
    // normal to be added to.
    const std::vector<ZevVector4>& baseNormals = baseElement ? work.baseNormals : generated;
    if (work.listsBuiltFor != mesh.GetControlPointsCount())
        work.BuildLists();

    // Null when the file stored fewer normal offsets than listed points; such a point keeps the
    // default normal.
    const auto offsetOf = [&sparse](size_t k) -> const ZevVector4* {
        return k < sparse.normalOffsets.size() ? &sparse.normalOffsets[k] : nullptr;
    };
    // One normal per point. With indices {5, 9} and one non-zero offset in each place, points 5
    // and 9 get base normal plus offset, and the others keep the generated normal.
    if (byControlPoint) {
        std::vector<ZevVector4> result = generated;
        if (!sparse.allNormalOffsetsZero) {
            for (size_t k = 0; k < sparse.indices.size(); ++k) {
                const int point = sparse.indices[k];
                const ZevVector4* offset = offsetOf(k);
                if (offset && point < int(result.size()) && point < int(baseNormals.size()))
                    result[size_t(point)] = Zev7OffsetNormal(baseNormals[size_t(point)], *offset);
            }
        }
        Zev7SetDirectValues(*element, result);
        return;
    }

    // Per polygon vertex: the moved points and one ring around them.
    std::vector<int> affectedPoints = sparse.indices;
    std::vector<char> listed(size_t(work.listsBuiltFor > 0 ? work.listsBuiltFor : 0), 0);
    for (int point : affectedPoints)
        if (point >= 0 && point < int(listed.size()))
            listed[size_t(point)] = 1;
    // Walks the shape's own points and not affectedPoints, which grows inside the loop; this also
    // holds the spread to one ring. The ring matters because moving a point tilts the polygons it
    // shares with its neighbours, and so their normals.
    for (int point : sparse.indices) {
        if (point < 0 || point >= int(work.neighboursOfPoint.size()))
            continue;
        for (int neighbour : work.neighboursOfPoint[size_t(point)]) {
            if (!listed[size_t(neighbour)]) {
                listed[size_t(neighbour)] = 1;
                affectedPoints.push_back(neighbour);
            }
        }
    }
    // A point can occur twice among the shape's indices and bring its corners twice. That does no
    // harm, since each result is computed from the base normal and not added to the previous
    // result.
    std::vector<int> affectedVertices;
    for (int point : affectedPoints) {
        if (point >= 0 && point < int(work.polygonVerticesOfPoint.size()))
            for (int vertex : work.polygonVerticesOfPoint[size_t(point)])
                affectedVertices.push_back(vertex);
    }

    std::vector<ZevVector4> result = baseNormals;
    const int* baseVertices = base.GetPolygonVertices();
    const int baseVertexCount = base.GetPolygonVertexCount();
    const auto pointOfVertex = [&](int vertex) { return vertex < baseVertexCount ? baseVertices[vertex] : -1; };
    const auto positionOf = [&sparse](int point) {
        return point >= 0 && point < int(sparse.positionOfPoint.size()) ? sparse.positionOfPoint[size_t(point)] : -1;
    };
    // The work mesh may be a copy of another base with the same point count. Its generated normals
    // then do not match this base's corners, so only base normals and stored offsets are used.
    if (!mesh.HasSameTopology(&base)) {
        if (sparse.allNormalOffsetsZero) {
            Zev7SetDirectValues(*element, result);
            return;
        }
        for (int vertex : affectedVertices) {
            const int position = positionOf(pointOfVertex(vertex));
            const ZevVector4* offset = position >= 0 ? offsetOf(size_t(position)) : nullptr;
            if (offset && vertex < int(result.size()))
                result[size_t(vertex)] = Zev7OffsetNormal(baseNormals[size_t(vertex)], *offset);
        }
        Zev7SetDirectValues(*element, result);
        return;
    }
    for (int vertex : affectedVertices) {
        if (vertex >= int(result.size()) || vertex >= int(generated.size()))
            continue;
        // Corners whose generated normal agrees with the base keep the base value, and their
        // points are not added to the shape.
        if (!Zev7Differs(generated[size_t(vertex)], baseNormals[size_t(vertex)]))
            continue;
        result[size_t(vertex)] = generated[size_t(vertex)];
        const int point = pointOfVertex(vertex);
        if (point < 0 || point >= int(sparse.positionOfPoint.size()))
            continue;
        const int position = sparse.positionOfPoint[size_t(point)];
        if (position >= 0) {
            const ZevVector4* offset = offsetOf(size_t(position));
            // A non-zero stored offset overrides the generated normal just written; a zero one
            // leaves the generated normal in place.
            if (offset && !sparse.normalOffsets.empty() && !Zev7IsZeroOffset(*offset))
                result[size_t(vertex)] = Zev7OffsetNormal(baseNormals[size_t(vertex)], *offset);
        } else if (position == -1) {
            // Listed from now on, with no offset of its own.
            sparse.positionOfPoint[size_t(point)] = -2;
            shape.AddControlPointIndex(point);
        }
    }
    Zev7SetDirectValues(*element, result);
}

} // namespace

// Step 3: an old weight property named like the shape moves onto the
// channel's "DeformPercent" with its curves.
void Zev7MoveOldShapeWeight(ZevScene& scene, ZevShape& shape, ZevGeometry& base, ZevBlendShapeChannel& channel)
{
    ZevProperty old = base.FindProperty(shape.GetName(), true);
    if (!old.IsValid()) {
        ZevNode* node = base.GetNode(0);
        if (node)
            old = node->FindProperty(shape.GetName(), true);
    }
    if (!old.IsValid())
        return;
    channel.DeformPercent.CopyValue(old);
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevCriteria layers = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
    for (int s = 0; s < scene.GetRootProperty().GetSrcObjectCount(stacks); ++s) {
        auto* stack = static_cast<ZevAnimStack*>(scene.GetRootProperty().GetSrcObject(stacks, s));
        for (int l = 0; l < stack->GetMemberCount(layers); ++l) {
            auto* layer = static_cast<ZevAnimLayer*>(stack->GetMember(layers, l));
            ZevAnimCurveNode* oldNode = old.FindCurveNodeInLayer(layer);
            if (!oldNode)
                continue;
            ZevAnimCurveNode* newNode = channel.DeformPercent.GetCurveNode(layer, true);
            if (!newNode)
                continue;
            // Channel c of the old node maps to channel c of the new one, values as well as
            // curves.
            for (unsigned c = 0; c < oldNode->GetChannelsCount(); ++c) {
                newNode->SetChannelValue(int(c), double(oldNode->GetChannelValue(int(c), 0.0f)));
                // The curves are collected first because disconnecting one changes the list that
                // GetCurve indexes.
                std::vector<ZevAnimCurve*> curves;
                for (int k = 0; k < oldNode->GetCurveCount(c); ++k)
                    curves.push_back(oldNode->GetCurve(c, unsigned(k)));
                for (ZevAnimCurve* curve : curves) {
                    oldNode->DisconnectFromChannel(curve, c);
                    newNode->ConnectToChannel(curve, c);
                }
            }
            // Its curves hang on the new node by now, so only the emptied node goes.
            oldNode->Destroy();
        }
    }
    old.Destroy();
}

// Takes each shape through the same order: save the sparse offsets, drop points the base lacks,
// write absolute points, complete the normals for mesh bases, move an old weight. Each step relies
// on the one before. It must run once per read, as a second pass would take the absolute points
// for offsets.
void Zev7FileReader::CompleteShapes(ZevScene* scene)
{
    if (!scene)
        return;
    const ZevCriteria shapes = ZevCriteria::ObjectType(ZevShape::ClassId);
    const ZevProperty& members = scene->GetRootProperty();
    const int count = members.GetSrcObjectCount(shapes);
    if (count == 0)
        return;
    Zev7ShapeWork work;
    work.mesh = ZevMesh::Create(mManager, "tempWork");
    if (!work.mesh)
        return;
    // Copies of a base skip its deformers.
    work.mesh->SetObjectFlags(ZevObject::eZevObjectGeometryFlag, true);
    for (int i = 0; i < count; ++i) {
        ZevShape* shape = static_cast<ZevShape*>(members.GetSrcObject(shapes, i));
        ZevBlendShapeChannel* channel = shape->GetBlendShapeChannel();
        ZevGeometry* base = shape->GetBaseGeometry();
        // Without a base there is nothing to add the offsets to, and without a channel no place
        // for the weight, so such a shape stays as read.
        if (!channel || !base)
            continue;
        const int basePoints = base->GetControlPointsCount();
        Zev7SparseShape sparse;
        sparse.positionOfPoint.assign(size_t(basePoints), -1);
        const int listed = shape->GetControlPointIndicesCount();
        const int offsets = shape->GetControlPointsCount();
        int pastBase = -1;
        const ZevVector4* offsetValues = shape->GetControlPoints();
        // Original positions of the points that are kept, needed to pick the matching normal
        // offsets further down.
        std::vector<int> keptPositions;
        for (int k = 0; k < listed; ++k) {
            const int point = shape->GetControlPointIndices()[k];
            if (point < 0 || point >= basePoints) {
                if (pastBase < 0)
                    pastBase = point;
                continue;
            }
            sparse.positionOfPoint[size_t(point)] = int(sparse.indices.size());
            sparse.indices.push_back(point);
            // A listed point without a stored offset gets zero and so stays where the base has it.
            sparse.offsets.push_back(k < offsets && offsetValues ? offsetValues[k] : ZevVector4(0, 0, 0, 0));
            keptPositions.push_back(k);
        }
        // For example, indices {2, 40, 7} on a base of 10 points keep positions 0 and 2, so the
        // shape then lists {2, 7} and normal offsets 0 and 2.
        if (int(keptPositions.size()) != listed) {
            // Points the base lacks are skipped with their normal offsets;
            // the read is over, so the note names the shape's record.
            const auto place = mImpl->shapePlaces.find(shape);
            const ZevString at =
                place == mImpl->shapePlaces.end() || place->second.IsEmpty() ? ZevString() : place->second + ": ";
            const ZevString detail = ": " + ZevQuotedInNote(shape->GetNameWithPrefix().Buffer()) + " lists point " +
                                     std::to_string(pastBase).c_str() + ", outside the " +
                                     std::to_string(basePoints).c_str() + " points of " +
                                     ZevQuotedInNote(base->GetNameWithPrefix().Buffer());
            // The first error the read met stays the one it gives.
            if (!mStatus->IsError())
                mStatus->SetCodeText(ZevStatus::kInvalidParameter,
                                     (at + "Invalid parameter while reading shape vertices" + detail).Buffer());
            shape->SetControlPointIndicesCount(int(sparse.indices.size()));
            for (size_t k = 0; k < sparse.indices.size(); ++k)
                shape->GetControlPointIndices()[k] = sparse.indices[k];
            ZevLayer* shapeLayer = shape->GetLayer(0);
            if (ZevLayerElementNormal* normals = shapeLayer ? shapeLayer->GetNormals() : nullptr) {
                auto& asRead = normals->GetDirectArray();
                std::vector<ZevVector4> kept;
                for (int k : keptPositions)
                    if (k < asRead.GetCount())
                        kept.push_back(asRead.GetAt(k));
                // Closes the gaps so that normal offset k again belongs to index k, as
                // Zev7CompleteShapeNormals expects.
                Zev7SetDirectValues(*normals, kept);
            }
        }

        if (basePoints != work.previousCount) {
            work.previousCount = basePoints;
            work.copyNeeded = true;
        }
        // From here on the shape has one control point per base point. The offsets were copied to
        // sparse beforehand, and offsetValues must not be used any more.
        shape->InitControlPoints(basePoints);
        ZevVector4* points = shape->GetControlPoints();
        for (int p = 0; points && p < basePoints; ++p)
            points[p] = base->GetControlPointAt(p);
        // Adds to what is there, so offsets of a point listed twice accumulate. The w of the base
        // point is kept: base (1, 2, 3, 1) with offset (0, 0.5, 0, 0) gives (1, 2.5, 3, 1).
        for (size_t k = 0; points && k < sparse.indices.size(); ++k) {
            ZevVector4& point = points[sparse.indices[k]];
            point = ZevVector4(point[0] + sparse.offsets[k][0], point[1] + sparse.offsets[k][1],
                               point[2] + sparse.offsets[k][2], point[3]);
        }
        if (ZevMesh* mesh = ZevMesh::Cast(base))
            Zev7CompleteShapeNormals(*shape, *mesh, sparse, work);
        Zev7MoveOldShapeWeight(*scene, *shape, *base, *channel);
    }
    // The work mesh serves only this call; shapes passed over with continue still lead here.
    work.mesh->Destroy();
}
