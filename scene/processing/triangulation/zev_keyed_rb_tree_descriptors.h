#pragma once

// The keyed-tree descriptors of the triangulation code. Pointer keys are
// ordered as unsigned 64-bit addresses; nothing here needs destruction, and
// values of nodes inserted without one start at 0 (null).

#include "scene/processing/triangulation/zev_keyed_rb_tree.h"

// Pointer to pointer.
extern const ZevKeyedRBTreeDescriptor ZevPointerMapDescriptor;
// Pointer to a 32-bit int.
extern const ZevKeyedRBTreeDescriptor ZevPointerIntMapDescriptor;
// Pointer to a one-byte flag.
extern const ZevKeyedRBTreeDescriptor ZevPointerFlagMapDescriptor;
// A set of ZevGeomPoint2, ordered by x and then y. A NaN coordinate sorts
// after every number and equal to another NaN, so the order stays strict
// and weak.
extern const ZevKeyedRBTreeDescriptor ZevPoint2SetDescriptor;
