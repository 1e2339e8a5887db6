#pragma once

// Large toolkit blocks (mesh arrays of millions of values) are written
// through once right after they are taken. Asking the kernel to back them
// with huge pages turns tens of thousands of first-touch faults into a few
// dozen. Does nothing where the system has no such request.

#include <cstddef>

// Blocks from this size on get the advice.
constexpr size_t kZevLargeBlockBytes = size_t(4) << 20;

// Advises the whole huge-page-aligned part of [block, block + size) for
// huge pages; smaller or null blocks are left alone.
void ZevAdviseLargeBlock(void* block, size_t size);
