/*
 * Implements the measuring, growing, combining and distance queries of the 2D and 3D boxes. Each
 * public method forwards to a BoxRules template, which walks the axes through the member pointer
 * tables of ZevGeomBoxAxes, so a change to a rule reaches both dimensions. A rule settles the
 * unset state for the whole box first and only then compares coordinates axis by axis. That order
 * matters because IsUnset looks at x alone and the per-axis helpers would treat the inverted
 * limits as ordinary numbers.
 */
#include "scene/processing/triangulation/zev_geom_box.h"

#include "scene/processing/triangulation/zev_geom_axis_rules.h"
#include "scene/processing/triangulation/zev_geom_box_axes.h"

#include <algorithm>
#include <cmath>

namespace {

// Each rule once, for both box types.
template <typename Box>
struct BoxRules {
    using Axes = ZevGeomBoxAxes<Box>;
    using Point = typename Axes::Point;

    // The unset test sits inside the loop so that every coordinate gets -1, whatever limits the
    // unset box holds.
    static Point Size(const Box& box)
    {
        Point size;
        for (int i = 0; i < Axes::kCount; ++i)
            size.*Axes::kCoordinate[i] = box.IsUnset() ? -1.0 : box.*Axes::kMax[i] - box.*Axes::kMin[i];
        return size;
    }

    static double Measure(const Box& box)
    {
        // Needs its own answer, because multiplying the extents would mislead: the default 2D box
        // has extents -1 and -1, whose product is +1. A set box made from one point measures 0, so
        // -1 stays distinct from empty area.
        if (box.IsUnset())
            return -1.0;
        double product = 1.0;
        for (int i = 0; i < Axes::kCount; ++i)
            product *= box.*Axes::kMax[i] - box.*Axes::kMin[i];
        return product;
    }

    static void Extend(Box& box, const Point& point)
    {
        // An unset box already stands for everything, so taking in a point must not shrink it to
        // that point.
        if (box.IsUnset())
            return;
        for (int i = 0; i < Axes::kCount; ++i) {
            const double value = point.*Axes::kCoordinate[i];
            // Two separate tests, each moving one limit. A NaN coordinate fails both and leaves
            // its axis unchanged.
            if (value < box.*Axes::kMin[i])
                box.*Axes::kMin[i] = value;
            if (value > box.*Axes::kMax[i])
                box.*Axes::kMax[i] = value;
        }
    }

    static void Union(Box& box, const Box& other)
    {
        // Everything joined with anything is everything, so one unset operand decides the result.
        // Accumulating a bounding box therefore has to start from a set box, not from a default
        // one.
        if (other.IsUnset()) {
            box = Box();
            return;
        }
        if (box.IsUnset())
            return;
        for (int i = 0; i < Axes::kCount; ++i) {
            box.*Axes::kMin[i] = std::min(box.*Axes::kMin[i], other.*Axes::kMin[i]);
            box.*Axes::kMax[i] = std::max(box.*Axes::kMax[i], other.*Axes::kMax[i]);
        }
    }

    static void Intersect(Box& box, const Box& other)
    {
        // Here unset is the neutral operand: everything cut with a box is that box. This is the
        // reverse of Union, where unset wins.
        if (other.IsUnset())
            return;
        if (box.IsUnset()) {
            box = other;
            return;
        }
        for (int i = 0; i < Axes::kCount; ++i) {
            box.*Axes::kMin[i] = std::max(box.*Axes::kMin[i], other.*Axes::kMin[i]);
            box.*Axes::kMax[i] = std::min(box.*Axes::kMax[i], other.*Axes::kMax[i]);
        }
    }

    static bool ContainsPoint(const Box& box, const Point& point, double tolerance)
    {
        if (box.IsUnset())
            return true;
        for (int i = 0; i < Axes::kCount; ++i) {
            if (!ZevGeomAxisContains(box.*Axes::kMin[i], box.*Axes::kMax[i], point.*Axes::kCoordinate[i], tolerance))
                return false;
        }
        return true;
    }

    static bool ContainsBox(const Box& box, const Box& other, double tolerance)
    {
        // Tested before the other box, so that an unset box contains another unset one. A set box
        // is finite in meaning and cannot hold an unset one, hence the false below.
        if (box.IsUnset())
            return true;
        if (other.IsUnset())
            return false;
        for (int i = 0; i < Axes::kCount; ++i) {
            if (!ZevGeomAxisContainsRange(box.*Axes::kMin[i], box.*Axes::kMax[i], other.*Axes::kMin[i],
                                          other.*Axes::kMax[i], tolerance))
                return false;
        }
        return true;
    }

    static bool Overlaps(const Box& box, const Box& other, double tolerance)
    {
        if (box.IsUnset() || other.IsUnset())
            return true;
        for (int i = 0; i < Axes::kCount; ++i) {
            // One separated axis is enough to rule out overlap. Touching counts as separated at
            // tolerance 0: x ranges [0, 1] and [1, 2] do not overlap, although a point at x = 1 is
            // contained in both. A tolerance of 0.1 makes them overlap, since 1 >= 1.1 fails.
            if (ZevGeomAxisSeparated(box.*Axes::kMin[i], box.*Axes::kMax[i], other.*Axes::kMin[i],
                                     other.*Axes::kMax[i], tolerance))
                return false;
        }
        return true;
    }

    static double DistanceToPoint(const Box& box, const Point& point)
    {
        if (box.IsUnset())
            return 0.0;
        double squared = 0.0;
        for (int i = 0; i < Axes::kCount; ++i) {
            // Axes on which the point lies within the limits add 0, so the result is the distance
            // to the nearest face, edge or corner. For the box (0, 0) to (2, 2) and the point (5,
            // 6) the gaps are 3 and 4, giving 5.
            const double gap = ZevGeomAxisDistance(box.*Axes::kMin[i], box.*Axes::kMax[i], point.*Axes::kCoordinate[i]);
            squared += gap * gap;
        }
        return std::sqrt(squared);
    }

    static double DistanceToBox(const Box& box, const Box& other)
    {
        if (box.IsUnset() || other.IsUnset())
            return 0.0;
        double squared = 0.0;
        for (int i = 0; i < Axes::kCount; ++i) {
            // Overlapping or touching ranges give 0, so only the axes with empty space between the
            // boxes count. A distance of 0 does not imply Overlaps, which rejects boxes that
            // merely touch.
            const double gap =
                ZevGeomAxisGap(box.*Axes::kMin[i], box.*Axes::kMax[i], other.*Axes::kMin[i], other.*Axes::kMax[i]);
            squared += gap * gap;
        }
        return std::sqrt(squared);
    }
};

using Box2Rules = BoxRules<ZevGeomBox2>;
using Box3Rules = BoxRules<ZevGeomBox3>;

} // namespace

// ---- 2D

ZevGeomBox2 ZevGeomBox2::FromPoints(const ZevGeomPoint2& a, const ZevGeomPoint2& b)
{
    // Has to start from a point: a default box is unset and Extend would ignore both points. The
    // corners may come in any order, as Extend moves whichever limit is passed.
    ZevGeomBox2 box = AtPoint(a);
    box.Extend(b);
    return box;
}

ZevGeomPoint2 ZevGeomBox2::Size() const { return Box2Rules::Size(*this); }
double ZevGeomBox2::Area() const { return Box2Rules::Measure(*this); }
void ZevGeomBox2::Extend(double x, double y) { Box2Rules::Extend(*this, {x, y}); }
void ZevGeomBox2::Union(const ZevGeomBox2& other) { Box2Rules::Union(*this, other); }
void ZevGeomBox2::Intersect(const ZevGeomBox2& other) { Box2Rules::Intersect(*this, other); }

bool ZevGeomBox2::Contains(const ZevGeomPoint2& point, double tolerance) const
{
    return Box2Rules::ContainsPoint(*this, point, tolerance);
}

bool ZevGeomBox2::Contains(const ZevGeomBox2& other, double tolerance) const
{
    return Box2Rules::ContainsBox(*this, other, tolerance);
}

bool ZevGeomBox2::Overlaps(const ZevGeomBox2& other, double tolerance) const
{
    return Box2Rules::Overlaps(*this, other, tolerance);
}

double ZevGeomBox2::Distance(const ZevGeomPoint2& point) const { return Box2Rules::DistanceToPoint(*this, point); }
double ZevGeomBox2::Distance(const ZevGeomBox2& other) const { return Box2Rules::DistanceToBox(*this, other); }

// ---- 3D

ZevGeomBox3 ZevGeomBox3::FromPoints(const ZevGeomPoint3& a, const ZevGeomPoint3& b)
{
    // Starts from a point for the same reason as in 2D, and a and b need not be sorted.
    ZevGeomBox3 box = AtPoint(a);
    box.Extend(b);
    return box;
}

ZevGeomPoint3 ZevGeomBox3::Size() const { return Box3Rules::Size(*this); }
double ZevGeomBox3::Volume() const { return Box3Rules::Measure(*this); }
void ZevGeomBox3::Extend(double x, double y, double z) { Box3Rules::Extend(*this, {x, y, z}); }
void ZevGeomBox3::Union(const ZevGeomBox3& other) { Box3Rules::Union(*this, other); }
void ZevGeomBox3::Intersect(const ZevGeomBox3& other) { Box3Rules::Intersect(*this, other); }

bool ZevGeomBox3::Contains(const ZevGeomPoint3& point, double tolerance) const
{
    return Box3Rules::ContainsPoint(*this, point, tolerance);
}

bool ZevGeomBox3::Contains(const ZevGeomBox3& other, double tolerance) const
{
    return Box3Rules::ContainsBox(*this, other, tolerance);
}

bool ZevGeomBox3::Overlaps(const ZevGeomBox3& other, double tolerance) const
{
    return Box3Rules::Overlaps(*this, other, tolerance);
}

double ZevGeomBox3::Distance(const ZevGeomPoint3& point) const { return Box3Rules::DistanceToPoint(*this, point); }
double ZevGeomBox3::Distance(const ZevGeomBox3& other) const { return Box3Rules::DistanceToBox(*this, other); }
