#pragma once

// One entry of the triangulator's explicit work lists (legalisation and
// re-triangulation run on these instead of recursing), and the descriptor
// of arrays of them.

#include "scene/processing/triangulation/zev_generic_array.h"

#include <cstdint>

struct ZevTriangulatorWorkItem {
    void* first;
    void* second;
    int32_t mode;
    int32_t counts;
};

extern const ZevGenericArrayDescriptor ZevTriangulatorWorkItemDescriptor;
