#pragma once

// The axes of the two box types as tables of member pointers, so that each
// box rule is written once for 2D and 3D.

#include "scene/processing/triangulation/zev_geom_box.h"

template <typename Box>
struct ZevGeomBoxAxes;

template <>
struct ZevGeomBoxAxes<ZevGeomBox2> {
    using Point = ZevGeomPoint2;
    static constexpr int kCount = 2;
    static constexpr double ZevGeomBox2::*kMin[kCount] = {&ZevGeomBox2::xmin, &ZevGeomBox2::ymin};
    static constexpr double ZevGeomBox2::*kMax[kCount] = {&ZevGeomBox2::xmax, &ZevGeomBox2::ymax};
    static constexpr double Point::*kCoordinate[kCount] = {&Point::x, &Point::y};
};

template <>
struct ZevGeomBoxAxes<ZevGeomBox3> {
    using Point = ZevGeomPoint3;
    static constexpr int kCount = 3;
    static constexpr double ZevGeomBox3::*kMin[kCount] = {&ZevGeomBox3::xmin, &ZevGeomBox3::ymin,
                                                          &ZevGeomBox3::zmin};
    static constexpr double ZevGeomBox3::*kMax[kCount] = {&ZevGeomBox3::xmax, &ZevGeomBox3::ymax,
                                                          &ZevGeomBox3::zmax};
    static constexpr double Point::*kCoordinate[kCount] = {&Point::x, &Point::y, &Point::z};
};
