/*
 * Keeps one process-wide record of the error code, the saved C error number, the option switches
 * and the retry count, and gives the rest of the library small getters and setters for it. An
 * error code stays in place until another setter call replaces it, so a successful operation does
 * not clear it by itself.
 */
#include "scene/formats/iff/iff_error.h"

#include <cerrno>

namespace {

struct FlProcessState {
    int32_t error = 0;
    int savedErrno = 0;
    int32_t spoolPolicy = kFlSpoolMemory;
    bool imageAllFiles = false;
    bool compressZNames = true;
    bool decompress = true;
    bool specialNames = false;
    int32_t retries = 0;
};

// The record is a function-local static, so it is built on first use and can be reached even while
// other globals are being initialised.
FlProcessState& IffProcessState()
{
    static FlProcessState state;
    return state;
}

} // namespace

int32_t FlGetError() { return IffProcessState().error; }
void FlSetError(int32_t code) { IffProcessState().error = code; }

void FlSetSystemError(int number)
{
    // The number is kept apart from errno, so it can still be fetched after a later call has
    // changed errno.
    IffProcessState().savedErrno = number;
    errno = number;
    IffProcessState().error = number == 0 ? 0 : kFlSystemError;
}

int FlGetSavedErrno() { return IffProcessState().savedErrno; }
void FlSetSavedErrno(int number) { IffProcessState().savedErrno = number; }

void FlSetOption(int32_t kind, int32_t value)
{
    FlProcessState& state = IffProcessState();
    switch (kind) {
    case kFlOptionSpoolPolicy:
        // An unlisted value falls back to memory spooling: 7 is stored as kFlSpoolMemory.
        state.spoolPolicy = value == kFlSpoolNever ? kFlSpoolNever
                            : value == kFlSpoolTempFile ? kFlSpoolTempFile
                                                        : kFlSpoolMemory;
        break;
    case kFlOptionImageAllFiles: state.imageAllFiles = value != 0; break;
    case kFlOptionCompressZNames: state.compressZNames = value != 0; break;
    case kFlOptionDecompress: state.decompress = value != 0; break;
    case kFlOptionSpecialNames: state.specialNames = value != 0; break;
    default: break;
    }
}

int32_t FlGetSpoolPolicy() { return IffProcessState().spoolPolicy; }
bool FlImageAllFiles() { return IffProcessState().imageAllFiles; }
bool FlCompressZNames() { return IffProcessState().compressZNames; }
bool FlDecompress() { return IffProcessState().decompress; }
bool FlSpecialNames() { return IffProcessState().specialNames; }

void FlSetRetries(int32_t count) { IffProcessState().retries = count < 0 ? 0 : count; }
int32_t FlGetRetries() { return IffProcessState().retries; }
