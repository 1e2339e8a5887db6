#pragma once

// Helpers the ZEV 5 writer's files share.

#include "scene/io/zevfile/zev_stream_field_file.h"

class ZevAnimStack;
class ZevProperty;
class ZevScene;
class ZevString;
class ZevTakeInfo;
class ZevTimeSpan;

// Whether one of the property's X, Y or Z channels has a curve with keys
// on the current layer; false for an invalid property.
bool Zev5WriteChannelAnimated(const ZevProperty& property);

// The animation span of a take's stack (first layer): the whole node tree
// and the camera switcher's node; 0 to 1 second when nothing is animated.
// The ZEV 6 writer gives its takes the same spans.
ZevTimeSpan Zev5TakeAnimationSpan(ZevScene& scene, ZevAnimStack* stack);
// The scene's stack of the name; null when none.
ZevAnimStack* Zev5FindTakeStack(const ZevScene& scene, const ZevString& name);
// The take information a stack's take is written with: the scene's, or a
// new selected one with zero spans, stored into the scene; null when the
// scene's has its select flag clear.
ZevTakeInfo* Zev5SelectedTakeInfo(ZevScene& scene, const ZevString& stackName);
// Zero spans of the take become the stack's animation span.
void Zev5FillZeroTakeSpans(ZevScene& scene, ZevAnimStack* stack, ZevTakeInfo& take);
// The take's file name: the stack's name with blanks and tabs made '_',
// and ".tak".
ZevString Zev5TakeFileName(const ZevString& stackName);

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
