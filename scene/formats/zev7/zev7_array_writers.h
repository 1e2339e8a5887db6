#pragma once

// Writers that put a layer-element array (or plain doubles) into a field
// as one typed array value. An empty array writes nothing.

#include <cstdint>
#include <functional>

class ZevFieldFile;
class ZevLayerElementArray;

void Zev7WriteIntArrayValue(ZevFieldFile& file, ZevLayerElementArray& array);
void Zev7WriteIntArrayField(ZevFieldFile& file, const char* fieldName, ZevLayerElementArray& array);
// Each value as the function turns it.
void Zev7WriteIntArrayField(ZevFieldFile& file, const char* fieldName, ZevLayerElementArray& array,
                            const std::function<int32_t(int32_t)>& turn);
void Zev7WriteFloatArrayValue(ZevFieldFile& file, ZevLayerElementArray& array);
void Zev7WriteDoubleArrayValue(ZevFieldFile& file, ZevLayerElementArray& array);
void Zev7WriteBoolArrayValue(ZevFieldFile& file, ZevLayerElementArray& array);
void Zev7WriteDoubleArrayField(ZevFieldFile& file, const char* fieldName, int count, const double* values);
