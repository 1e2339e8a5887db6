// Shapes on reading: "Geometry" records of type "Shape", and the inline
// "Shape" fields that older files keep inside the geometry they morph.
// Both hold offsets from the base geometry at the listed control points;
// the fix-ups after the read make full shapes of them.

#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_shape.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// How the two forms differ: the record form clears tiny components and
// refuses more points than indices; the inline form keeps values and w.
struct Zev7ShapeReadForm {
    bool record;
};

double Zev7ShapeComponent(double value, const Zev7ShapeReadForm& form)
{
    return form.record && std::fabs(value) <= 1e-6 ? 0.0 : value;
}

ZevVector4 Zev7ShapeVector(const double* values, double w, const Zev7ShapeReadForm& form)
{
    return ZevVector4(Zev7ShapeComponent(values[0], form), Zev7ShapeComponent(values[1], form),
                      Zev7ShapeComponent(values[2], form), form.record ? 0.0 : w);
}

// "Indexes", "Vertices" and "Normals" of either form; false, with the
// status set, when "Vertices" holds more points than there are indices.
bool Zev7ReadShapeArrays(Zev7FileReader& reader, ZevFieldFile& file, ZevShape& shape,
                                const Zev7ShapeReadForm& form)
{
    if (file.FieldReadBegin("Indexes")) {
        int count = 0;
        const int32_t* indices = file.FieldReadArrayInt(count);
        shape.SetControlPointIndicesCount(count);
        for (int i = 0; i < count; ++i)
            shape.GetControlPointIndices()[i] = indices[i];
        shape.SetControlPointCount(count);
        shape.InitNormals(count);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Vertices")) {
        int count = 0;
        const double* values = file.FieldReadArrayDouble(count);
        const int points = count / 3;
        if (points > shape.GetControlPointsCount()) {
            reader.ReportInvalidParameter("shape vertices");
            file.FieldReadEnd();
            return false;
        }
        ZevVector4* target = shape.GetControlPoints();
        for (int i = 0; i < points; ++i)
            target[i] = Zev7ShapeVector(values + 3 * i, target[i][3], form);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Normals")) {
        int count = 0;
        const double* values = file.FieldReadArrayDouble(count);
        if (shape.GetLayerCount() == 0)
            shape.CreateLayer();
        ZevLayer* layer = shape.GetLayer(0);
        ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
        if (layer && !normals) {
            normals = ZevLayerElementNormal::Create(&shape, "");
            layer->SetNormals(normals);
        }
        if (normals) {
            normals->SetMappingMode(ZevLayerElement::ByControlPoint);
            normals->SetReferenceMode(ZevLayerElement::Direct);
            auto& direct = normals->GetDirectArray();
            const int stored = std::min(count / 3, direct.GetCount());
            for (int i = 0; i < stored; ++i)
                direct.SetAt(i, Zev7ShapeVector(values + 3 * i, direct.GetAt(i)[3], form));
        }
        file.FieldReadEnd();
    }
    return true;
}

} // namespace

bool Zev7FileReader::ReadShape(ZevShape* shape)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("Version", 100);
    if (!Zev7ReadShapeArrays(*this, file, *shape, Zev7ShapeReadForm{true}))
        return false;
    ReadObjectProperties(shape);
    return true;
}

bool Zev7FileReader::ReadInlineShape(ZevShape* shape)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!file.FieldReadBlockBegin())
        return true;
    // Refused like the record form: more points than indices would leave
    // offsets no index places.
    const bool read = Zev7ReadShapeArrays(*this, file, *shape, Zev7ShapeReadForm{false});
    file.FieldReadBlockEnd();
    return read;
}

bool Zev7FileReader::ReadEmbeddedShapes(ZevGeometry* geometry)
{
    if (!geometry || !Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Shape", true))
        return true;
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    const int fields = file.FieldGetInstanceCount("Shape");
    if (fields <= 0)
        return true;
    ZevDocument* document = mImpl->document;
    if (!document)
        return false;
    ZevBlendShape* blendShape = ZevBlendShape::Create(document, "");
    if (!blendShape)
        return false;
    geometry->AddDeformer(blendShape);
    ZevString blendShapeName;
    bool created = true;
    for (int i = 0; i < fields && created; ++i) {
        if (!file.FieldReadBegin("Shape"))
            break;
        const ZevString name = ZevObject::StripPrefix(file.FieldReadString());
        const int dot = name.ReverseFind('.');
        const ZevString channelName = dot >= 0 ? name.Mid(size_t(dot) + 1) : name;
        if (i == 0 && dot >= 0)
            blendShapeName = name.Left(size_t(dot));
        ZevShape* shape = ZevShape::Create(document, name.Buffer());
        if (!shape) {
            created = false;
            file.FieldReadEnd();
            break;
        }
        ReadInlineShape(shape);
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(document, channelName.Buffer());
        if (channel) {
            blendShape->AddBlendShapeChannel(channel);
            if (!channel->AddTargetShape(shape, 100.0)) {
                shape->Destroy();
                channel->Destroy();
            }
        } else {
            shape->Destroy();
        }
        file.FieldReadEnd();
    }
    blendShape->SetName(blendShapeName.Buffer());
    if (blendShape->GetBlendShapeChannelCount() == 0)
        blendShape->Destroy();
    return created;
}
