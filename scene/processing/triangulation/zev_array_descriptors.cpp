#include "scene/processing/triangulation/zev_array_descriptors.h"

#include "scene/processing/triangulation/zev_geom_point2.h"

#include <cstring>

namespace {

// Plain values of one type: copies skip a null destination, distances
// count elements.
template <typename T>
struct PlainElement {
    static void CopyOne(void* destination, const void* source)
    {
        if (destination)
            std::memcpy(destination, source, sizeof(T));
    }

    static void CopyEach(void* destination, const void* source, int count)
    {
        if (!destination)
            return;
        for (int i = 0; i < count; ++i)
            CopyOne(static_cast<char*>(destination) + i * sizeof(T), static_cast<const char*>(source) + i * sizeof(T));
    }

    static void CopyBlock(void* destination, const void* source, int count)
    {
        if (destination && count > 0)
            std::memcpy(destination, source, static_cast<size_t>(count) * sizeof(T));
    }

    static int Distance(const void* last, const void* first)
    {
        return static_cast<int>((static_cast<const char*>(last) - static_cast<const char*>(first)) /
                                static_cast<long long>(sizeof(T)));
    }
};

using PointerElement = PlainElement<void*>;
using Point2Element = PlainElement<ZevGeomPoint2>;
using IntElement = PlainElement<int>;

} // namespace

const ZevGenericArrayDescriptor ZevPointerArrayDescriptor = {
    PointerElement::CopyOne, PointerElement::CopyEach, ZevNoOp, ZevNoOp, PointerElement::Distance, sizeof(void*)};

const ZevGenericArrayDescriptor ZevPoint2ArrayDescriptor = {
    Point2Element::CopyOne, Point2Element::CopyEach, ZevNoOp, ZevNoOp, Point2Element::Distance, sizeof(ZevGeomPoint2)};

const ZevGenericArrayDescriptor ZevIntArrayDescriptor = {
    IntElement::CopyOne, IntElement::CopyBlock, nullptr, nullptr, IntElement::Distance, sizeof(int)};
