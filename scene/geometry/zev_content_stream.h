#pragma once

// Little-endian fields of the off-load content stream. Readers never trust
// a count: negative counts fail, and values are read in bounded chunks so a
// count the stream cannot supply fails before anything large is allocated.

#include "scene/core/zev_stream.h"
#include "scene/core/zev_string.h"

#include <cstdint>

class ZevLayerElementArray;

bool ZevContentWriteInt32(ZevStream& stream, int32_t value);
bool ZevContentReadInt32(ZevStream& stream, int32_t& value);
bool ZevContentWriteBytes(ZevStream& stream, const void* data, uint64_t size);
bool ZevContentReadBytes(ZevStream& stream, void* data, uint64_t size);

// count x elementSize bytes into a new buffer from the allocation hooks
// (ZevFree it); null when the stream ends first or count is negative. An
// empty read gives null with ok set.
unsigned char* ZevContentReadBlock(ZevStream& stream, int32_t count, int elementSize, bool& ok);

// Count, then the values (only when there are any), taken under a
// read-write access of the array's own type.
bool ZevContentWriteArray(ZevStream& stream, ZevLayerElementArray& array);
// Resizes the array to the stored count and reads the values into it.
bool ZevContentReadArray(ZevStream& stream, ZevLayerElementArray& array);

// Length then bytes; a stored length of 0 leaves the name unchanged.
bool ZevContentWriteName(ZevStream& stream, const ZevString& name);
bool ZevContentReadName(ZevStream& stream, ZevString& name);
