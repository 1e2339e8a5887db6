// Shapes on reading: "Geometry" records of type "Shape", and the inline
// "Shape" fields that older files keep inside the geometry they morph.
// Both hold offsets from the base geometry at the listed control points;
// the fix-ups after the read make full shapes of them.

#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_deformer_fields.h"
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

bool Zev7FileReader::ReadShape(ZevShape* shape)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    mImpl->shapePlaces[shape] = mImpl->recordPlace;
    file.FieldReadNamedInt("Version", 100);
    if (!Zev7ReadShapeOffsetFields(file, *shape, true, Zev7ListForm::eArrays)) {
        ReportInvalidParameter("shape vertices");
        return false;
    }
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
    const bool read = Zev7ReadShapeOffsetFields(file, *shape, false, Zev7ListForm::eArrays);
    if (!read)
        ReportInvalidParameter("shape vertices");
    file.FieldReadBlockEnd();
    return read;
}

bool Zev7FileReader::ReadEmbeddedShapes(ZevGeometry* geometry)
{
    if (!geometry || !Zev7ShapesOption(*mImpl, mIOSettings))
        return true;
    ZevDocument* document = mImpl->document;
    if (mImpl->fieldFile->FieldGetInstanceCount("Shape") <= 0)
        return true;
    if (!document)
        return false;
    return Zev7ReadEmbeddedShapeFields(*mImpl->fieldFile, *geometry, *mManager, document,
                                       [this](ZevShape& shape) { return ReadInlineShape(&shape); });
}
