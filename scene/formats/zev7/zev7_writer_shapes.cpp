// Shapes on writing: the offsets of a shape from its base geometry at the
// points it moves, as the body of a "Geometry" record or, in ZEV201100
// files, as an inline "Shape" field at the end of its base's record.

#include "scene/formats/zev7/zev7_deformer_fields.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_geometry_fields.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_shape.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <vector>

std::vector<int> Zev7FileWriter::FindChangedControlPoints(const ZevGeometryBase& shape, const ZevGeometryBase& base)
{
    return Zev7FindChangedControlPoints(shape, base, false);
}

bool Zev7FileWriter::WriteShape(ZevShape* shape)
{
    ZevGeometry* base = shape ? shape->GetBaseGeometry() : nullptr;
    if (!base)
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    const bool inlineForm = GetExportVersionNumber() == 201100;
    if (inlineForm) {
        file.FieldWriteBegin("Shape");
        file.FieldWriteString(shape->GetName());
        file.FieldWriteBlockBegin();
    } else {
        file.FieldWriteNamedInt("Version", 100);
    }
    Zev7GeometryFieldSink sink(file, false);
    Zev7WriteShapeOffsetFields(sink, *shape, *base, false);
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
    Zev7ForEachFirstTargetShape(*deformed, [this](ZevBlendShapeChannel&, ZevShape& shape) { WriteShape(&shape); });
    return true;
}
