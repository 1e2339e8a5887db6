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
    if (ZevMesh::Cast(geometry)) {
        if (shape->GetLayerCount() == 0)
            shape->CreateLayer();
        ZevLayer* layer = shape->GetLayer(0);
        ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
        if (layer && !normals) {
            normals = ZevLayerElementNormal::Create(shape, "");
            layer->SetNormals(normals);
        }
        if (normals) {
            normals->SetMappingMode(ZevLayerElement::ByControlPoint);
            normals->SetReferenceMode(ZevLayerElement::Direct);
            auto& direct = normals->GetDirectArray();
            const ZevLayer* baseLayer = geometry->GetLayer(0);
            const ZevLayerElementNormal* baseNormals = baseLayer ? baseLayer->GetNormals() : nullptr;
            if (baseNormals)
                direct = baseNormals->GetDirectArray();
            const int count = direct.GetCount();
            if (count > 0 && file.FieldReadBegin("Normals")) {
                Zev5ReadShapeOffsets(file, indices, count, [&direct](int index, const double* delta) {
                    direct.SetAt(index, Zev6MovedBy(direct.GetAt(index), delta));
                });
                file.FieldReadEnd();
            }
        }
    }
    file.FieldReadBlockEnd();
    return true;
}
