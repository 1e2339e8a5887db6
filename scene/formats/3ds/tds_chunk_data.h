#pragma once

// The own data of a 3DS chunk by id: allocating its record, reading it
// lazily from the chunk's file, writing, copying and freeing it, and
// skipping it to reach the sub-chunks. Ids the toolkit does not understand
// are held as their raw payload, so they survive a read and write.

#include "scene/formats/3ds/tds_chunk.h"

#include "scene/core/zev_alloc.h"

#include <cstring>

// A new zeroed record of the kind the id needs (none for containers; the
// payload's length - 6 bytes for unlisted ids of length 7 or more, the data
// left as it is below that).
void* ThreeDsAllocChunkData(ThreeDsChunk* chunk);
// The data, read from the chunk's read slot at position + 6 when the chunk
// has none. Counts are checked against the chunk's payload before anything
// is allocated (ERR_INVALID_CHUNK, the count left 0).
void* ThreeDsGetChunkData(ThreeDsChunk* chunk);
// Writes the data in its file layout to the file of the chunk's write slot.
void ThreeDsWriteChunkData(ThreeDsChunk* chunk);
// A deep copy of the source's data when the destination has none.
void ThreeDsCopyChunkData(const ThreeDsChunk* source, ThreeDsChunk* destination);
void ThreeDsFreeChunkData(ThreeDsChunk* chunk);
// Frees the data only when it can be read again from an open file.
void ThreeDsReleaseChunkData(ThreeDsChunk* chunk);
// From just after the header, moves the current file past the chunk's own
// data to where its first sub-chunk starts.
void ThreeDsSkipChunkOwnData(ThreeDsChunk* chunk);
// Bytes of one key's value in a track of this id (0 for other ids).
uint32_t ThreeDsTrackValueSize(uint32_t id);
bool ThreeDsIsContainerChunk(uint32_t id);

// A copy of count elements in toolkit memory; none for none or 0.
template <typename T>
T* ThreeDsDuplicateArray(const T* source, uint64_t count)
{
    if (!source || count == 0)
        return nullptr;
    T* copy = static_cast<T*>(ZevMalloc(count * sizeof(T)));
    memcpy(copy, source, count * sizeof(T));
    return copy;
}
