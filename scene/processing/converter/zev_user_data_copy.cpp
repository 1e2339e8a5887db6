/*
 * Copies one user-data value between two elements through a small stack buffer, with every check
 * made before the destination is touched.
 */
#include "scene/processing/converter/zev_user_data_copy.h"

#include "scene/core/zev_property_types.h"
#include "scene/geometry/zev_layer_element_user_data.h"

#include <cstdint>

int CopyUserDataValue(ZevLayerElementUserData* source, ZevLayerElementUserData* destination, int column, int index)
{
    if (!source || !destination || column < 0 || column >= source->GetColumnCount())
        return -1;
    ZevLayerElementArray* from = source->GetColumnArray(column);
    ZevLayerElementArray* to = destination->GetColumnArray(column);
    if (!from || !to)
        return -1;
    const int valueType = source->GetColumnDataType(column).GetType();
    // Only these four types are let through, so a value always fits the eight-byte buffer below.
    switch (valueType) {
    case eZevTypeBool:
    case eZevTypeInteger:
    case eZevTypeFloat:
    case eZevTypeDouble:
        break;
    default:
        return -1;
    }
    if (index < 0 || index >= from->GetCount())
        return -1;
    // Room for the largest of the four, a double.
    alignas(8) unsigned char value[8] = {};
    void* buffer = value;
    if (!from->GetAt(index, &buffer, valueType))
        return -1;
    // Taken before the append, the count is the index the new value gets: 3 values before means
    // index 3.
    const int before = to->GetCount();
    to->Add(value, valueType);
    return before;
}
