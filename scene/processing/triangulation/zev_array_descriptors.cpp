/*
 * Defines the constant tables of copy and distance functions and element sizes for arrays of
 * pointers, points and ints.
 */
#include "scene/processing/triangulation/zev_array_descriptors.h"

#include "scene/processing/triangulation/zev_geom_point3.h"
#include "scene/processing/triangulation/zev_plain_array_element.h"

namespace {

using PointerElement = ZevPlainArrayElement<void*>;
using Point2Element = ZevPlainArrayElement<ZevGeomPoint2>;
using Point3Element = ZevPlainArrayElement<ZevGeomPoint3>;
using IntElement = ZevPlainArrayElement<int>;

} // namespace

// The size must belong to the same type as the functions beside it.
const ZevGenericArrayDescriptor ZevPointerArrayDescriptor = {
    PointerElement::CopyOne, PointerElement::CopyEach, ZevNoOp, ZevNoOp, PointerElement::Distance, sizeof(void*)};

const ZevGenericArrayDescriptor ZevPoint2ArrayDescriptor = {
    Point2Element::CopyOne, Point2Element::CopyEach, ZevNoOp, ZevNoOp, Point2Element::Distance, sizeof(ZevGeomPoint2)};

const ZevGenericArrayDescriptor ZevPoint3ArrayDescriptor = {
    Point3Element::CopyOne, Point3Element::CopyEach, ZevNoOp, ZevNoOp, Point3Element::Distance, sizeof(ZevGeomPoint3)};

// Ints use the block copy, and hold null where the other tables have ZevNoOp, so those two entries
// must be tested before a call.
const ZevGenericArrayDescriptor ZevIntArrayDescriptor = {
    IntElement::CopyOne, IntElement::CopyBlock, nullptr, nullptr, IntElement::Distance, sizeof(int)};
