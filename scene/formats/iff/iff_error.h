#pragma once

// The IFF library's process-wide error code, the C error number it saves,
// its options and its end-of-file retry count. None of it is locked: the
// library is used from one thread at a time.

#include <cstdint>

enum FlErrorCode : int32_t {
    kFlOk = 0,
    kFlEndOfLevel = 1,
    kFlNegativeType = 3,
    kFlShortGroupRoom = 5,
    kFlShortReadPipe = 7,
    kFlNothingRead = 8,
    kFlShortReadFile = 9,
    kFlUnsupported = 10,
    kFlNotAFile = 11,
    kFlNotAtTopLevel = 12,
    kFlTooLarge = 13,
    kFlPropertyOutsideList = 14,
    kFlMissingEndRecord = 15,
    kFlInvalidSize = 16,
    kFlGroupEndMismatch = 19,
    kFlSeekBackwards = 20,
    kFlEmptyName = 21,
    kFlInvalidArguments = 24,
    kFlChunkAtTopLevel = 25,
    kFlDeferredSkip = 27,
    kFlUnknownSize = 28,
    kFlChunkOpen = 29,
    kFlGroupHeader = 31,
    kFlNotAGroup = 32,
    kFlOutOfMemory = 33,
    kFlUnsupportedDigit = 34,
    kFlNoRecord = 35,
    kFlSystemError = 40,
    kFlQuietStop = 47,
};

int32_t FlGetError();
void FlSetError(int32_t code);
// Stores 40 with the C error number (as errno and as the saved number); a
// zero number clears the error code instead.
void FlSetSystemError(int number);
int FlGetSavedErrno();
void FlSetSavedErrno(int number);

enum FlOptionKind : int32_t {
    kFlOptionSpoolPolicy = 1,
    kFlOptionImageAllFiles = 2,
    kFlOptionCompressZNames = 3,
    kFlOptionDecompress = 4,
    // Off by default: "pipe:", "|", drivers, "fd:", "mem:" and the
    // compression filters stay plain file names until a caller asks.
    kFlOptionSpecialNames = 5,
};

enum FlSpoolPolicy : int32_t {
    kFlSpoolNever = 0,
    kFlSpoolMemory = 1,
    kFlSpoolTempFile = 2,
};

void FlSetOption(int32_t kind, int32_t value);
int32_t FlGetSpoolPolicy();
bool FlImageAllFiles();
bool FlCompressZNames();
bool FlDecompress();
bool FlSpecialNames();

void FlSetRetries(int32_t count);
int32_t FlGetRetries();
