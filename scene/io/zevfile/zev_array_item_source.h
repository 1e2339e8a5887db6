#pragma once

// Array items produced a run at a time for a field file to write: a writer
// whose values differ from what it holds (a few of them encoded) hands
// them over without first copying the whole array.

#include <cstdint>

class ZevArrayItemSource {
public:
    // Writes items first to first + count - 1, packed, at to (which need
    // not be aligned for them). Runs are asked for in order, each beginning
    // where the last ended.
    virtual void Gather(void* to, int64_t first, int64_t count) = 0;

protected:
    ~ZevArrayItemSource() = default;
};
