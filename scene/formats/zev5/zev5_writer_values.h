#pragma once

// Values of one field written one by one: files of this version know no
// array values.

#include "scene/io/zevfile/zev_stream_field_file.h"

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
