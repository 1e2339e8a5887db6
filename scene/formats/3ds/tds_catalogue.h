#pragma once

// Names of 3DS chunk ids, the trace hooks around chunk operations, and the
// diagnostic dumps of chunk and key headers.

#include "scene/formats/3ds/tds_chunk.h"

#include <cstdint>
#include <cstdio>

// "UNKNOWN_CHUNK" for an id the catalogue does not hold.
const char* ThreeDsChunkName(uint32_t id);
bool ThreeDsChunkIsNamed(uint32_t id);
// Three characters "|  " per level; depths past 14 get the full 14 levels.
const char* ThreeDsDumpIndent(int depth);
void ThreeDsDumpChunkHeader(FILE* file, const ThreeDsChunk* chunk, int depth);
void ThreeDsDumpKeyHeader(FILE* file, const ThreeDsKeyHeader* key, int depth);
void ThreeDsTraceEnter(const char* name);
void ThreeDsTraceLeave();
