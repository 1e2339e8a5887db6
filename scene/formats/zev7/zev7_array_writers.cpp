/*
 * Writes the contents of layer-element arrays into a field file as one typed value. The public
 * writers choose the element type and the write call, while a shared template takes the read lock,
 * hands count and pointer to a callback and releases the lock. The value forms write into a field
 * the caller has already begun; the field forms begin and end their own, inside the callback, so
 * an array without values leaves no empty field.
 */
#include "scene/formats/zev7/zev7_array_writers.h"

#include "scene/core/zev_array.h"
#include "scene/core/zev_field_file.h"
#include "scene/core/zev_property_types.h"
#include "scene/geometry/zev_layer_element_array.h"

namespace {

// Locks the array as T for reading, hands the values to write, releases.
template <typename T, typename Write>
void Zev7WriteLockedArray(ZevLayerElementArray& array, int valueType, Write write)
{
    if (array.GetCount() <= 0)
        return;
    void* locked = array.GetLocked(ZevLayerElementArray::LockRead, valueType);
    // Counted again under the lock, so the count belongs to the pointer it is handed over with.
    const int count = array.GetCount();
    if (locked && count > 0)
        write(count, static_cast<const T*>(locked));
    // Tested apart from the count: a lock obtained on an array that turns out empty must still be
    // given back.
    if (locked)
        array.Release(&locked, valueType);
}

} // namespace

void Zev7WriteIntArrayValue(ZevFieldFile& file, ZevLayerElementArray& array)
{
    Zev7WriteLockedArray<int32_t>(array, eZevTypeInteger,
                                  [&](int count, const int32_t* values) { file.FieldWriteArrayInt(count, values); });
}

void Zev7WriteIntArrayField(ZevFieldFile& file, const char* fieldName, ZevLayerElementArray& array)
{
    Zev7WriteLockedArray<int32_t>(array, eZevTypeInteger, [&](int count, const int32_t* values) {
        file.FieldWriteBegin(fieldName);
        file.FieldWriteArrayInt(count, values);
        file.FieldWriteEnd();
    });
}

void Zev7WriteIntArrayField(ZevFieldFile& file, const char* fieldName, ZevLayerElementArray& array,
                            const std::function<int32_t(int32_t)>& turn)
{
    Zev7WriteLockedArray<int32_t>(array, eZevTypeInteger, [&](int count, const int32_t* values) {
        // The lock is for reading, so the turned values go into a copy and the array keeps its
        // own. With a function that negates, 1, 2 is written as -1, -2.
        ZevArray<int32_t> turned;
        turned.SetCount(count);
        for (int i = 0; i < count; ++i)
            turned[i] = turn(values[i]);
        file.FieldWriteBegin(fieldName);
        file.FieldWriteArrayInt(count, turned.GetArray());
        file.FieldWriteEnd();
    });
}

void Zev7WriteFloatArrayValue(ZevFieldFile& file, ZevLayerElementArray& array)
{
    Zev7WriteLockedArray<float>(array, eZevTypeFloat,
                                [&](int count, const float* values) { file.FieldWriteArrayFloat(count, values); });
}

void Zev7WriteDoubleArrayValue(ZevFieldFile& file, ZevLayerElementArray& array)
{
    Zev7WriteLockedArray<double>(array, eZevTypeDouble,
                                 [&](int count, const double* values) { file.FieldWriteArrayDouble(count, values); });
}

void Zev7WriteBoolArrayValue(ZevFieldFile& file, ZevLayerElementArray& array)
{
    Zev7WriteLockedArray<bool>(array, eZevTypeBool,
                               [&](int count, const bool* values) { file.FieldWriteArrayBool(count, values); });
}

void Zev7WriteDoubleArrayField(ZevFieldFile& file, const char* fieldName, int count, const double* values)
{
    // Plain doubles need no lock and bypass the template, so its empty and null checks are
    // repeated here before the field begins.
    if (count <= 0 || !values)
        return;
    file.FieldWriteBegin(fieldName);
    file.FieldWriteArrayDouble(count, values);
    file.FieldWriteEnd();
}
