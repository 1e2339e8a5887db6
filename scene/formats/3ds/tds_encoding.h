#pragma once

// Little-endian values, texts, points, faces and the track and key headers
// of 3DS chunks, read from and written to the toolkit's current file. Every
// failure goes onto the toolkit's error list; reads give 0 after one.

#include "scene/formats/3ds/tds_chunk.h"

#include <cstdint>

void ThreeDsWriteU8(uint8_t value);
int ThreeDsWriteU8Counted(uint8_t value);
uint8_t ThreeDsReadU8();
int8_t ThreeDsReadI8();
void ThreeDsWriteI16(int16_t value);
void ThreeDsWriteU16(uint16_t value);
int16_t ThreeDsReadI16();
uint16_t ThreeDsReadU16();
void ThreeDsWriteI32(int32_t value);
void ThreeDsWriteU32(uint32_t value);
int32_t ThreeDsReadI32();
uint32_t ThreeDsReadU32();
void ThreeDsWriteF32(float value);
float ThreeDsReadF32();
void ThreeDsWriteF64(double value);
double ThreeDsReadF64();

void ThreeDsWriteBytes(uint32_t count, const void* data);
void ThreeDsReadBytes(uint32_t count, void* data);
void ThreeDsSkipBytes(uint32_t count);

// The characters and one NUL.
void ThreeDsWriteString(const char* text);
// A field of exactly size bytes: a text of size characters or more is cut
// to size - 1 characters so that its NUL still fits.
void ThreeDsWriteFixedString(const char* text, uint32_t size);
// Up to and with the first NUL into size bytes; size bytes without a NUL is
// ERR_READING_FILE (the buffer then holds no terminator).
void ThreeDsReadString(char* buffer, uint32_t size);
// A text of at most limit characters in a new block of its length plus one.
void ThreeDsReadStringCopy(char** out, uint32_t limit);
// A fixed field of size bytes: the text, then whatever fills the field.
void ThreeDsReadFixedString(char* buffer, uint32_t size);
// A fixed field of limit + 1 bytes.
void ThreeDsReadFixedStringCopy(char** out, uint32_t limit);

void ThreeDsWriteChunkHeader(uint32_t id, uint32_t length);
void ThreeDsReadChunkHeader(ThreeDsChunk* chunk, uint32_t* length);
// Stores end - start at start + 2 and leaves the position at end.
void ThreeDsPatchChunkLength(uint32_t start, uint32_t end);

void ThreeDsWritePoint(const ThreeDsPoint* point);
void ThreeDsReadPoint(ThreeDsPoint* point);
void ThreeDsWriteTexVert(const ThreeDsTexVert* texVert);
void ThreeDsReadTexVert(ThreeDsTexVert* texVert);
void ThreeDsWriteFace(const ThreeDsFace* face);
void ThreeDsReadFace(ThreeDsFace* face);
void ThreeDsWriteTrackHeader(const ThreeDsTrackHeader* header);
void ThreeDsReadTrackHeader(ThreeDsTrackHeader* header);
// Frame, spline flags, then one float per set bit 0x01..0x10.
void ThreeDsWriteKeyHeader(const ThreeDsKeyHeader* key);
void ThreeDsReadKeyHeader(ThreeDsKeyHeader* key);
// Bytes a key header with these flags takes in a file.
uint32_t ThreeDsKeyHeaderSize(uint16_t splineFlags);

// Null when text is null.
char* ThreeDsStrDup(const char* text);
// The length of text when it has at most limit + 1 characters; otherwise 0
// with ERR_STRING_TOO_LONG (ERR_INVALID_ARG for null).
uint32_t ThreeDsCheckStringLength(const char* text, uint32_t limit);
