#pragma once

// Array elements handed to a reader a run at a time: a reader that puts
// the values somewhere of its own (converted, or spread out) takes them
// as the field file reads them, without the whole array first being
// copied into memory.

#include <cstdint>

class ZevArrayRuns {
public:
    // Before any run: how many elements follow; false refuses them.
    virtual bool Begin(int64_t elements) = 0;
    // Elements first to first + count - 1, aligned for their type. Runs
    // come in order, each beginning where the last ended; false stops the
    // read.
    virtual bool Take(const void* elements, int64_t first, int64_t count) = 0;

protected:
    ~ZevArrayRuns() = default;
};
