#pragma once

// Helpers the ZEV 5 writer's files share.

#include "scene/io/zevfile/zev_stream_field_file.h"

class ZevAnimStack;
class ZevProperty;
class ZevScene;
class ZevTimeSpan;

// Whether one of the property's X, Y or Z channels has a curve with keys
// on the current layer; false for an invalid property.
bool Zev5WriteChannelAnimated(const ZevProperty& property);

// The animation span of a take's stack (first layer): the whole node tree
// and the camera switcher's node; 0 to 1 second when nothing is animated.
// The ZEV 6 writer gives its takes the same spans.
ZevTimeSpan Zev5TakeAnimationSpan(ZevScene& scene, ZevAnimStack* stack);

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
