#pragma once

// Helpers the ZEV 5 writer's files share.

#include "scene/io/zevfile/zev_stream_field_file.h"

class ZevProperty;

// Whether one of the property's X, Y or Z channels has a curve with keys
// on the current layer; false for an invalid property.
bool Zev5WriteChannelAnimated(const ZevProperty& property);

// Values of one field written one by one: files of this version know no
// array values.

inline void Zev5WriteIntValues(ZevStreamFieldFile& file, int count, const int* values)
{
    for (int i = 0; i < count; ++i)
        file.FieldWriteInt(values[i]);
}

inline void Zev5WriteDoubleValues(ZevStreamFieldFile& file, int count, const double* values)
{
    for (int i = 0; i < count; ++i)
        file.FieldWriteDouble(values[i]);
}
