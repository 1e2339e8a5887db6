#pragma once

// The chunk and group engine: reads and writes the chunk layout of both IFF
// widths on a stream, one nesting level (FlFrame) per open group. The
// stream's width (4 or 8) picks header length, size fields, sentinels and
// pad rules; the logic is one. Results are 0 or an error code (also stored
// as the process-wide error) unless stated.

#include "scene/formats/iff/iff_stream.h"

#include <cstdint>

// FlReadChunkHeader results besides errors.
constexpr int kFlPlainChunk = 0;

int FlTagCheck(FlStream* stream, uint32_t tag, int64_t size);
FlFrame* FlPushFrame(FlStream* stream);
void FlPopFrame(FlStream* stream);

int FlReadChunkHeader(FlStream* stream, uint32_t* tag, int64_t* size);
int FlSkipChunk(FlStream* stream);
int64_t FlReadLimited(FlStream* stream, void* buffer, int64_t n);
int64_t FlUnreadLimited(FlStream* stream, const void* data, int64_t n);
void* FlReadChunkData(FlStream* stream, int64_t n);
void* FlReadChunk(FlStream* stream, uint32_t* tag, int64_t* size);
void* FlReadChunkAlloc(FlStream* stream, uint32_t* tag, int64_t* size);
int FlEnterGroup(FlStream* stream, uint32_t* groupTag, uint32_t* type);
int FlLeaveGroup(FlStream* stream);
int FlSkipGroup(FlStream* stream);

int FlBeginChunk(FlStream* stream, uint32_t tag, int64_t size);
int64_t FlWriteLimited(FlStream* stream, const void* data, int64_t n);
int FlEndChunk(FlStream* stream);
int FlWriteChunk(FlStream* stream, uint32_t tag, int64_t size, const void* data);
int FlWritePrefixedChunk(FlStream* stream, uint32_t tag, int64_t size, const void* data, int32_t prefix);
int FlBeginGroup(FlStream* stream, uint32_t groupTag, uint32_t type);
int FlEndGroup(FlStream* stream);

void* FlReserveChunk(FlStream* stream, uint32_t tag, int64_t size);
int FlCommitChunk(FlStream* stream, int64_t actual);
void* FlReserveOutput(FlStream* stream, int64_t n);
int FlWriteOutput(FlStream* stream, int64_t n);
void* FlResize(FlStream* stream, int64_t delta);

// Ends every chunk and group open for writing (until an error or the root),
// then pops every frame. The first error, or 0.
int FlFinishAndPopFrames(FlStream* stream, bool finish);
