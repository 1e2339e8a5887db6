// Shapes on writing: the offsets of a shape from its base geometry at the
// points it moves, as the body of a "Geometry" record or, in ZEV201100
// files, as an inline "Shape" field at the end of its base's record.

#include "scene/core/zev_affine_matrix.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

ZevLayerElementNormal* Zev7FirstNormalElement(ZevGeometryBase& geometry)
{
    ZevLayer* layer = geometry.GetLayer(0, ZevLayerElement::Normal);
    return layer ? layer->GetNormals() : nullptr;
}

ZevVector4 Zev7PointOffset(const ZevAffineMatrix& pivot, const ZevVector4& shape, const ZevVector4& base)
{
    const ZevVector4 a = pivot.TransformPoint(shape);
    const ZevVector4 b = pivot.TransformPoint(base);
    return ZevVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0);
}

// The first polygon-vertex position of each control point; 0 for a point
// no polygon uses.
std::vector<int> Zev7FirstPolygonVertexOfPoints(const ZevMesh& mesh)
{
    std::vector<int> first(size_t(mesh.GetControlPointsCount()), -1);
    const int* vertices = mesh.GetPolygonVertices();
    for (int v = mesh.GetPolygonVertexCount() - 1; v >= 0; --v) {
        const int point = vertices[v];
        if (point >= 0 && point < int(first.size()))
            first[size_t(point)] = v;
    }
    return first;
}

} // namespace

std::vector<int> Zev7FileWriter::FindChangedControlPoints(const ZevGeometryBase& shape, const ZevGeometryBase& base)
{
    std::vector<int> changed;
    const int count = shape.GetControlPointsCount();
    for (int i = 0; i < count; ++i) {
        const ZevVector4 a = shape.GetControlPointAt(i);
        const ZevVector4 b = base.GetControlPointAt(i);
        for (int c = 0; c < 3; ++c) {
            if (std::fabs(a[c] - b[c]) > 1e-6) {
                changed.push_back(i);
                break;
            }
        }
    }
    return changed;
}

bool Zev7FileWriter::WriteShape(ZevShape* shape)
{
    ZevGeometry* base = shape ? shape->GetBaseGeometry() : nullptr;
    if (!base)
        return false;
    const ZevAffineMatrix pivot = base->GetPivot();
    std::vector<int> indices;
    bool moved = false;
    if (shape->GetControlPointsCount() == base->GetControlPointsCount()) {
        indices = FindChangedControlPoints(*shape, *base);
        moved = !indices.empty();
    }
    if (!moved)
        indices.assign(1, 0);

    ZevStreamFieldFile& file = *mState->fieldFile;
    const bool inlineForm = GetExportVersionNumber() == 201100;
    if (inlineForm) {
        file.FieldWriteBegin("Shape");
        file.FieldWriteString(shape->GetName());
        file.FieldWriteBlockBegin();
    } else {
        file.FieldWriteNamedInt("Version", 100);
    }
    file.FieldWriteBegin("Indexes");
    file.FieldWriteArrayInt(int(indices.size()), indices.data());
    file.FieldWriteEnd();

    std::vector<double> offsets(indices.size() * 3, 0.0);
    for (size_t k = 0; moved && k < indices.size(); ++k) {
        const ZevVector4 offset =
            Zev7PointOffset(pivot, shape->GetControlPointAt(indices[k]), base->GetControlPointAt(indices[k]));
        for (int c = 0; c < 3; ++c)
            offsets[k * 3 + size_t(c)] = offset[c];
    }
    file.FieldWriteBegin("Vertices");
    file.FieldWriteArrayDouble(int(offsets.size()), offsets.data());
    file.FieldWriteEnd();

    ZevMesh* mesh = ZevMesh::Cast(base);
    ZevLayerElementNormal* baseNormals = mesh ? Zev7FirstNormalElement(*mesh) : nullptr;
    if (baseNormals) {
        std::vector<double> normalOffsets(indices.size() * 3, 0.0);
        ZevLayerElementNormal* shapeNormals = Zev7FirstNormalElement(*shape);
        const int mapping = baseNormals->GetMappingMode();
        auto& baseValues = baseNormals->GetDirectArray();
        const bool usable = moved && shapeNormals && shapeNormals->GetDirectArray().GetCount() == baseValues.GetCount() &&
                            shapeNormals->GetMappingMode() == mapping &&
                            shapeNormals->GetReferenceMode() == baseNormals->GetReferenceMode() &&
                            (mapping == ZevLayerElement::ByControlPoint || mapping == ZevLayerElement::ByPolygonVertex);
        if (usable) {
            auto& shapeValues = shapeNormals->GetDirectArray();
            auto& baseIndices = baseNormals->GetIndexArray();
            const std::vector<int> firstVertex = mapping == ZevLayerElement::ByPolygonVertex
                                                     ? Zev7FirstPolygonVertexOfPoints(*mesh)
                                                     : std::vector<int>();
            for (size_t k = 0; k < indices.size(); ++k) {
                int item = indices[k];
                if (mapping == ZevLayerElement::ByPolygonVertex) {
                    item = item < int(firstVertex.size()) ? firstVertex[size_t(item)] : -1;
                    // A point no polygon uses has no normal to move.
                    if (item < 0)
                        continue;
                }
                if (baseNormals->GetReferenceMode() != ZevLayerElement::Direct)
                    item = item < baseIndices.GetCount() ? baseIndices.GetAt(item) : -1;
                if (item < 0 || item >= baseValues.GetCount())
                    continue;
                const ZevVector4 offset = Zev7PointOffset(pivot, shapeValues.GetAt(item), baseValues.GetAt(item));
                for (int c = 0; c < 3; ++c)
                    normalOffsets[k * 3 + size_t(c)] = offset[c];
            }
        }
        file.FieldWriteBegin("Normals");
        file.FieldWriteArrayDouble(int(normalOffsets.size()), normalOffsets.data());
        file.FieldWriteEnd();
    }
    if (inlineForm) {
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    } else {
        WriteObjectPropertiesReportingProgress(shape);
    }
    return true;
}

bool Zev7FileWriter::WriteGeometryShapes(ZevGeometryBase* geometry)
{
    ZevGeometry* deformed = ZevGeometry::Cast(geometry);
    if (!deformed || GetExportVersionNumber() != 201100 ||
        geometry->GetAttributeType() == ZevNodeAttribute::eTrimNurbsSurface)
        return true;
    const int blendShapes = deformed->GetDeformerCount(ZevDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = static_cast<ZevBlendShape*>(deformed->GetDeformer(b, ZevDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetBlendShapeChannelCount(); ++c) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            if (ZevShape* shape = channel ? channel->GetTargetShape(0) : nullptr)
                WriteShape(shape);
        }
    }
    return true;
}
