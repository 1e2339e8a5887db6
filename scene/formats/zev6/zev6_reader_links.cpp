// The skin links and blend shapes inside ZEV 6 geometry records, read after
// the geometry's points, polygons and layers: every "Link" field becomes a
// cluster of one new skin, every "Shape" field a full target shape of one
// new blend shape. Shapes are stored as deltas at listed points; an index
// outside the points (or normals), or a delta without an index, is skipped.

#include "scene/formats/zev5/zev5_shape_offsets.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev7/zev7_deformer_fields.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"

#include <vector>

namespace {

ZevVector4 Zev6MovedBy(ZevVector4 value, const double* delta)
{
    for (int c = 0; c < 3; ++c)
        value[c] += delta[c];
    return value;
}

// The shape's layer-0 normals: a copy of the base's, moved by the current
// block's "Normals" deltas. The deltas are per listed control point; for
// normals by polygon vertex each lands on the point's first polygon vertex
// (as they were written), so the copy keeps the base's mapping.
void Zev6ReadShapeNormals(ZevFieldFile& file, ZevShape& shape, ZevMesh& base, const std::vector<int>& indices)
{
    if (shape.GetLayerCount() == 0)
        shape.CreateLayer();
    ZevLayer* layer = shape.GetLayer(0);
    if (!layer)
        return;
    ZevLayerElementNormal* normals = layer->GetNormals();
    if (!normals) {
        normals = ZevLayerElementNormal::Create(&shape, "");
        layer->SetNormals(normals);
    }
    if (!normals)
        return;
    const ZevLayer* baseLayer = base.GetLayer(0);
    const ZevLayerElementNormal* baseNormals = baseLayer ? baseLayer->GetNormals() : nullptr;
    const bool byPolygonVertex = baseNormals && baseNormals->GetMappingMode() == ZevLayerElement::ByPolygonVertex &&
                                 baseNormals->GetReferenceMode() == ZevLayerElement::Direct;
    normals->SetMappingMode(byPolygonVertex ? ZevLayerElement::ByPolygonVertex : ZevLayerElement::ByControlPoint);
    normals->SetReferenceMode(ZevLayerElement::Direct);
    auto& direct = normals->GetDirectArray();
    if (baseNormals)
        direct = baseNormals->GetDirectArray();
    const int count = direct.GetCount();
    if (count <= 0 || !file.FieldReadBegin("Normals"))
        return;
    std::vector<int> targets = indices;
    if (byPolygonVertex) {
        const std::vector<int> firstVertex = Zev7FirstPolygonVertexOfPoints(base);
        for (int& target : targets)
            target = target >= 0 && target < static_cast<int>(firstVertex.size()) ? firstVertex[size_t(target)] : -1;
    }
    Zev5ReadShapeOffsets(file, targets, count, [&direct](int index, const double* delta) {
        direct.SetAt(index, Zev6MovedBy(direct.GetAt(index), delta));
    });
    file.FieldReadEnd();
}

} // namespace

bool Zev6FileReader::ReadLinks(ZevGeometry* geometry)
{
    if (!geometry || !mFieldFile || !Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Link", true))
        return true;
    ZevDocument* document = ZevDocument::Cast(geometry->GetDocument());
    Zev7ReadEmbeddedLinkFields(*mFieldFile, *geometry, *mManager, document, Zev7ListForm::eValueLists);
    return true;
}

bool Zev6FileReader::ReadShapes(ZevGeometry* geometry)
{
    if (!geometry || !mFieldFile || !Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Shape", true))
        return true;
    if (mFieldFile->FieldGetInstanceCount("Shape") <= 0)
        return true;
    // A geometry inside a model record is in no document yet.
    ZevDocument* document = ZevDocument::Cast(geometry->GetDocument());
    return Zev7ReadEmbeddedShapeFields(*mFieldFile, *geometry, *mManager, document,
                                       [this, geometry](ZevShape& shape) { return ReadShape(&shape, geometry); });
}

bool Zev6FileReader::ReadShape(ZevShape* shape, ZevGeometry* geometry)
{
    if (!shape || !geometry || !mFieldFile)
        return true;
    ZevStreamFieldFile& file = *mFieldFile;
    if (!file.FieldReadBlockBegin())
        return true;
    std::vector<int> indices;
    if (file.FieldReadBegin("Indexes")) {
        const int count = file.FieldReadGetValueCount();
        indices.reserve(static_cast<size_t>(count > 0 ? count : 0));
        for (int i = 0; i < count; ++i)
            indices.push_back(file.FieldReadInt());
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Vertices")) {
        const int points = geometry->GetControlPointsCount();
        shape->InitControlPoints(points);
        const ZevVector4* source = geometry->GetControlPoints();
        ZevVector4* target = shape->GetControlPoints();
        for (int i = 0; source && target && i < points; ++i)
            target[i] = source[i];
        Zev5ReadShapeOffsets(file, indices, target ? points : 0, [target](int index, const double* delta) {
            target[index] = Zev6MovedBy(target[index], delta);
        });
        file.FieldReadEnd();
    }
    if (ZevMesh* mesh = ZevMesh::Cast(geometry))
        Zev6ReadShapeNormals(file, *shape, *mesh, indices);
    file.FieldReadBlockEnd();
    return true;
}
