#pragma once

// The process-wide state of buffered group writing, shared by both widths:
// the switch, the records (kept for reuse) and the total buffered; each
// width has its own in-group flag and group tag and type.

#include "scene/formats/iff/aw_iff_file.h"

#include <cstdint>

struct awIffBufferState {
    bool on = false;
    awIffBuffer* records = nullptr;
    int32_t recordCount = 0;
    int64_t total = 0;
    bool inGroup[2] = {false, false};
    awIffTag groupTag[2];
    awIffTag groupType[2];
};

awIffBufferState& awIffBuffering();

// Buffering gives up and writes directly beyond this many bytes.
constexpr int64_t kAwIffBufferLimit = 65536;
constexpr int32_t kAwIffBufferBlock = 1024;
