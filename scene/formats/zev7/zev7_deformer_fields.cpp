// The deformer and shape fields on writing, for both versions.

#include "scene/formats/zev7/zev7_deformer_fields.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_field_file.h"
#include "scene/formats/zev7/zev7_geometry_fields.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_node.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <algorithm>
#include <cmath>

namespace {

void ZevDeformerWriteMatrix(Zev7GeometryFieldSink& sink, const char* name, const ZevAffineMatrix& matrix)
{
    // Written row by row, in the order ZevDeformerReadMatrixValues expects: the element at row 1,
    // column 2 is value 6.
    double values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = matrix[i / 4][i % 4];
    sink.WriteDoubles(name, 16, values);
}

ZevLayerElementNormal* ZevDeformerFirstNormalElement(ZevGeometryBase& geometry)
{
    ZevLayer* layer = geometry.GetLayer(0, ZevLayerElement::Normal);
    return layer ? layer->GetNormals() : nullptr;
}

// Both points go through the pivot before subtracting, so its translation cancels and only its
// rotation and scale show in the offset. With a pivot that moves x by 5, shape 3 and base 1 give 8
// - 6 = 2.
ZevVector4 ZevDeformerPointOffset(const ZevAffineMatrix& pivot, const ZevVector4& shape, const ZevVector4& base)
{
    const ZevVector4 a = pivot.TransformPoint(shape);
    const ZevVector4 b = pivot.TransformPoint(base);
    return ZevVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0);
}

// Three offsets per index of the normals the shape moves; zeros where the
// shape's normals do not match the base's or no normal belongs to a point.
std::vector<double> ZevDeformerNormalOffsets(ZevShape& shape, ZevMesh& base, ZevLayerElementNormal& baseNormals,
                                             const std::vector<int>& indices, bool moved,
                                             const ZevAffineMatrix& pivot)
{
    // Starting from zeros at full size lets any index be skipped below while the field still has
    // three numbers per index.
    std::vector<double> offsets(indices.size() * 3, 0.0);
    ZevLayerElementNormal* shapeNormals = ZevDeformerFirstNormalElement(shape);
    const int mapping = baseNormals.GetMappingMode();
    auto& baseValues = baseNormals.GetDirectArray();
    // One item number, worked out from the base's mapping and index array, addresses both normal
    // arrays, so the shape's normals must be laid out just like the base's.
    const bool usable = moved && shapeNormals && shapeNormals->GetDirectArray().GetCount() == baseValues.GetCount() &&
                        shapeNormals->GetMappingMode() == mapping &&
                        shapeNormals->GetReferenceMode() == baseNormals.GetReferenceMode() &&
                        (mapping == ZevLayerElement::ByControlPoint || mapping == ZevLayerElement::ByPolygonVertex);
    if (!usable)
        return offsets;
    auto& shapeValues = shapeNormals->GetDirectArray();
    auto& baseIndices = baseNormals.GetIndexArray();
    const std::vector<int> firstVertex =
        mapping == ZevLayerElement::ByPolygonVertex ? Zev7FirstPolygonVertexOfPoints(base) : std::vector<int>();
    // Here k is the place in the output and item the place in the normals. If point 4 first
    // appears at polygon vertex 7 and the index array holds 2 there, normal 2 of shape and base
    // are subtracted.
    for (size_t k = 0; k < indices.size(); ++k) {
        int item = indices[k];
        if (mapping == ZevLayerElement::ByPolygonVertex) {
            item = item < int(firstVertex.size()) ? firstVertex[size_t(item)] : -1;
            // A point no polygon uses has no normal to move.
            if (item < 0)
                continue;
        }
        if (baseNormals.GetReferenceMode() != ZevLayerElement::Direct)
            item = item < baseIndices.GetCount() ? baseIndices.GetAt(item) : -1;
        // Guards both arrays, whichever step above produced the item; a skipped index keeps its
        // zeros.
        if (item < 0 || item >= baseValues.GetCount() || item >= shapeValues.GetCount())
            continue;
        const ZevVector4 offset = ZevDeformerPointOffset(pivot, shapeValues.GetAt(item), baseValues.GetAt(item));
        for (int c = 0; c < 3; ++c)
            offsets[k * 3 + size_t(c)] = offset[c];
    }
    return offsets;
}

} // namespace

std::vector<int> Zev7FirstPolygonVertexOfPoints(const ZevMesh& mesh)
{
    std::vector<int> first(size_t(mesh.GetControlPointsCount()), -1);
    const int* vertices = mesh.GetPolygonVertices();
    // Walking backwards lets the lowest polygon vertex win, as it is written last. For vertices 2,
    // 0, 2, point 2 gets 0, point 0 gets 1 and point 1, used by no polygon, stays -1.
    for (int v = mesh.GetPolygonVertexCount() - 1; v >= 0; --v) {
        const int point = vertices[v];
        if (point >= 0 && point < int(first.size()))
            first[size_t(point)] = v;
    }
    return first;
}

// ---- writing

void Zev7WriteClusterFields(Zev7GeometryFieldSink& sink, ZevCluster& cluster)
{
    ZevFieldFile& file = sink.File();
    // A normalizing cluster gets no "Mode" field; the reader assumes that mode when the field is
    // missing.
    if (cluster.GetLinkMode() == ZevCluster::eAdditive)
        file.FieldWriteNamedString("Mode", "Additive");
    else if (cluster.GetLinkMode() == ZevCluster::eTotalOne)
        file.FieldWriteNamedString("Mode", "Total1");
    file.FieldWriteBegin("UserData");
    file.FieldWriteString(cluster.GetUserDataID().Buffer());
    file.FieldWriteString(cluster.GetUserData().Buffer());
    file.FieldWriteEnd();
    // One count serves both lists, so each index has its weight at the same position.
    const int count = cluster.GetControlPointIndicesCount();
    sink.WriteInts("Indexes", count, cluster.GetControlPointIndices());
    sink.WriteDoubles("Weights", count, cluster.GetControlPointWeights());
    ZevAffineMatrix transform;
    ZevAffineMatrix link;
    cluster.GetTransformMatrix(transform);
    cluster.GetTransformLinkMatrix(link);
    // The reader multiplies by the link matrix again.
    const ZevAffineMatrix inverseLink = link.Inverse();
    ZevDeformerWriteMatrix(sink, "Transform", inverseLink * transform);
    ZevDeformerWriteMatrix(sink, "TransformLink", link);
    const ZevCriteria nodes = ZevCriteria::ObjectType(ZevNode::ClassId);
    // Written only when a node is connected as the associate model. The matrix is made relative to
    // the link, like the transform, as the reader multiplies it by the link too.
    if (cluster.SrcModelReference.GetSrcObjectCount(nodes) > 0) {
        ZevAffineMatrix associate;
        cluster.GetTransformAssociateModelMatrix(associate);
        file.FieldWriteBegin("AssociateModel");
        file.FieldWriteBlockBegin();
        ZevDeformerWriteMatrix(sink, "Transform", inverseLink * associate);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    if (cluster.IsTransformParentSet()) {
        ZevAffineMatrix parent;
        cluster.GetTransformParentMatrix(parent);
        ZevDeformerWriteMatrix(sink, "TransformParent", parent);
    }
}

void Zev7WriteWeightedMapFields(ZevFieldFile& file, ZevGeometryWeightedMap& weightedMap)
{
    const ZevWeightedMapping* mapping = weightedMap.GetValues();
    using Side = ZevWeightedMapping;
    // Without a mapping both counts are written as 0 and no pairs follow, which
    // Zev7ReadWeightedMapFields answers with eNoMapping.
    const int sources = mapping ? mapping->GetElementCount(Side::eSource) : 0;
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedInt("SourceCount", sources);
    file.FieldWriteNamedInt("DestinationCount", mapping ? mapping->GetElementCount(Side::eDestination) : 0);
    for (int source = 0; source < sources; ++source) {
        const int pairs = mapping->GetRelationCount(Side::eSource, source);
        // Sources without relations can be left out because each field starts with its source
        // number. Source 3 with two relations writes 3, 2 and then two index and weight pairs.
        if (pairs == 0)
            continue;
        file.FieldWriteBegin("IndexMapping");
        file.FieldWriteInt(source);
        file.FieldWriteInt(pairs);
        for (int k = 0; k < pairs; ++k) {
            const ZevWeightedMapping::Element& pair = mapping->GetRelation(Side::eSource, source, k);
            file.FieldWriteInt(pair.mIndex);
            file.FieldWriteDouble(pair.mWeight);
        }
        file.FieldWriteEnd();
    }
}

std::vector<int> Zev7FindChangedControlPoints(const ZevGeometryBase& shape, const ZevGeometryBase& base, bool exact)
{
    std::vector<int> changed;
    // Only points that both geometries have are compared.
    const int count = std::min(shape.GetControlPointsCount(), base.GetControlPointsCount());
    for (int i = 0; i < count; ++i) {
        const ZevVector4 a = shape.GetControlPointAt(i);
        const ZevVector4 b = base.GetControlPointAt(i);
        for (int c = 0; c < 3; ++c) {
            // Written so that a coordinate that is not a number differs.
            const bool differs = exact ? !(a[c] == b[c]) : std::fabs(a[c] - b[c]) > 1e-6;
            if (differs) {
                changed.push_back(i);
                // One differing coordinate is enough; leaving the loop lists each point once, in
                // rising order.
                break;
            }
        }
    }
    return changed;
}

void Zev7WriteShapeOffsetFields(Zev7GeometryFieldSink& sink, ZevShape& shape, ZevGeometry& base, bool exact)
{
    const ZevAffineMatrix pivot = base.GetPivot();
    std::vector<int> indices;
    bool moved = false;
    // Point i of the shape is compared with point i of the base, so shapes with another number of
    // points are written as not moved.
    if (shape.GetControlPointsCount() == base.GetControlPointsCount()) {
        indices = Zev7FindChangedControlPoints(shape, base, exact);
        moved = !indices.empty();
    }
    // An unmoved shape still gets filled lists: index 0 with the offset 0, 0, 0.
    if (!moved)
        indices.assign(1, 0);
    sink.WriteInts("Indexes", int(indices.size()), indices.data());

    std::vector<double> offsets(indices.size() * 3, 0.0);
    for (size_t k = 0; moved && k < indices.size(); ++k) {
        const ZevVector4 offset =
            ZevDeformerPointOffset(pivot, shape.GetControlPointAt(indices[k]), base.GetControlPointAt(indices[k]));
        for (int c = 0; c < 3; ++c)
            offsets[k * 3 + size_t(c)] = offset[c];
    }
    sink.WriteDoubles("Vertices", int(offsets.size()), offsets.data());

    ZevMesh* mesh = ZevMesh::Cast(&base);
    // Only a mesh base that has normals gets a "Normals" field. Its length matches "Vertices",
    // because both are built from the same indices.
    ZevLayerElementNormal* baseNormals = mesh ? ZevDeformerFirstNormalElement(*mesh) : nullptr;
    if (baseNormals) {
        const std::vector<double> normalOffsets =
            ZevDeformerNormalOffsets(shape, *mesh, *baseNormals, indices, moved, pivot);
        sink.WriteDoubles("Normals", int(normalOffsets.size()), normalOffsets.data());
    }
}

void Zev7ForEachFirstTargetShape(ZevGeometry& geometry,
                                 const std::function<void(ZevBlendShapeChannel&, ZevShape&)>& visit)
{
    const int blendShapes = geometry.GetDeformerCount(ZevDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = static_cast<ZevBlendShape*>(geometry.GetDeformer(b, ZevDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetBlendShapeChannelCount(); ++c) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            // Only the first target of a channel is visited. A missing blend shape, channel or
            // target is passed over, so visit receives references to existing objects.
            if (ZevShape* shape = channel ? channel->GetTargetShape(0) : nullptr)
                visit(*channel, *shape);
        }
    }
}
