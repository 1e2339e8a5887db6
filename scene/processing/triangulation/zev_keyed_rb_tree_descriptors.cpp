/*
 * Supplies the constant tables through which one untyped search tree serves three pointer-keyed
 * maps and a set of points. A table tells the tree how large a node is, where key and value lie
 * behind the link, how to copy or zero them and which search walks to use. One order per key type
 * feeds both the comparison callback and the searches, so lookup and insertion agree.
 */
#include "scene/processing/triangulation/zev_keyed_rb_tree_descriptors.h"

#include "scene/processing/triangulation/zev_geom_point2.h"
#include "scene/processing/triangulation/zev_keyed_rb_tree_search.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// ---- keys

bool PointerKeyLess(void* const& a, void* const& b)
{
    // Built-in comparison of pointers into unrelated objects has no guaranteed order, so the
    // addresses are compared as integers.
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

// Numbers in their order, NaN after all of them.
bool CoordinateLess(double a, double b)
{
    // A NaN on the left is never less: NaN before 1 and NaN before NaN are both false, while 1
    // before NaN is true.
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

bool Point2KeyLess(const ZevGeomPoint2& a, const ZevGeomPoint2& b)
{
    if (CoordinateLess(a.x, b.x))
        return true;
    // Only when neither x is less does y decide: (1, 5) comes before (1, 7), and (2, 0) after
    // both.
    if (CoordinateLess(b.x, a.x))
        return false;
    return CoordinateLess(a.y, b.y);
}

using PointerKeySearch = ZevKeyedRBTreeSearch<void*, PointerKeyLess>;
using Point2KeySearch = ZevKeyedRBTreeSearch<ZevGeomPoint2, Point2KeyLess>;

// ---- plain fields: copies skip a null destination, initial values are 0

template <typename T>
void CopyPlainField(void* destination, const void* source)
{
    if (destination)
        std::memcpy(destination, source, sizeof(T));
}

template <typename T>
void ZeroPlainField(void* destination)
{
    if (destination)
        std::memset(destination, 0, sizeof(T));
}

// ---- node layouts

struct PointerMapNode {
    ZevKeyedRBTreeNode link;
    void* key;
    void* value;
};

struct PointerIntMapNode {
    ZevKeyedRBTreeNode link;
    void* key;
    int32_t value;
};

struct PointerFlagMapNode {
    ZevKeyedRBTreeNode link;
    void* key;
    uint8_t value;
};

struct Point2SetNode {
    ZevKeyedRBTreeNode link;
    ZevGeomPoint2 key;
};

// Offsets come from the layout struct, so padding is accounted for. Value must be the type of the
// layout's value field, or the copy would move the wrong number of bytes.
template <typename NodeLayout, typename Value>
constexpr ZevKeyedRBTreeDescriptor PointerKeyedDescriptor()
{
    return {static_cast<int32_t>(sizeof(NodeLayout)),
            static_cast<int32_t>(offsetof(NodeLayout, key)),
            static_cast<int32_t>(offsetof(NodeLayout, value)),
            PointerKeySearch::LessKeys,
            CopyPlainField<void*>,
            CopyPlainField<Value>,
            ZeroPlainField<Value>,
            nullptr,
            nullptr,
            ZevKeyedRBTreeDestroySubtree,
            PointerKeySearch::LowerBound,
            PointerKeySearch::UpperBound,
            PointerKeySearch::InsertPosition};
}

} // namespace

const ZevKeyedRBTreeDescriptor ZevPointerMapDescriptor = PointerKeyedDescriptor<PointerMapNode, void*>();

const ZevKeyedRBTreeDescriptor ZevPointerIntMapDescriptor = PointerKeyedDescriptor<PointerIntMapNode, int32_t>();

const ZevKeyedRBTreeDescriptor ZevPointerFlagMapDescriptor = PointerKeyedDescriptor<PointerFlagMapNode, uint8_t>();

// A set stores no value: its value offset is the node size, just past the node, and the value copy
// and initialiser are null.
const ZevKeyedRBTreeDescriptor ZevPoint2SetDescriptor = {static_cast<int32_t>(sizeof(Point2SetNode)),
                                                         static_cast<int32_t>(offsetof(Point2SetNode, key)),
                                                         static_cast<int32_t>(sizeof(Point2SetNode)),
                                                         Point2KeySearch::LessKeys,
                                                         CopyPlainField<ZevGeomPoint2>,
                                                         nullptr,
                                                         nullptr,
                                                         nullptr,
                                                         nullptr,
                                                         ZevKeyedRBTreeDestroySubtree,
                                                         Point2KeySearch::LowerBound,
                                                         Point2KeySearch::UpperBound,
                                                         Point2KeySearch::InsertPosition};
