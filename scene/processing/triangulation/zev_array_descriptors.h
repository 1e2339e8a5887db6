#pragma once

// The element descriptors of the triangulation code's generic arrays:
// pointers, 2D points, 3D points and ints. All copy plain bytes and need
// no destruction.

#include "scene/processing/triangulation/zev_generic_array.h"

// Pointers, 8 bytes each.
extern const ZevGenericArrayDescriptor ZevPointerArrayDescriptor;
// ZevGeomPoint2 values, 16 bytes each.
extern const ZevGenericArrayDescriptor ZevPoint2ArrayDescriptor;
// ZevGeomPoint3 values, 24 bytes each.
extern const ZevGenericArrayDescriptor ZevPoint3ArrayDescriptor;
// 32-bit ints, copied in one block.
extern const ZevGenericArrayDescriptor ZevIntArrayDescriptor;
