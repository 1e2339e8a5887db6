// The entry for 3D points: the plane comes from the first contour's normal.

#include "scene/processing/triangulation/zev_array_descriptors.h"
#include "scene/processing/triangulation/zev_geom_frame3.h"
#include "scene/processing/triangulation/zev_geom_projections.h"
#include "scene/processing/triangulation/zev_geom_vector_math.h"
#include "scene/processing/triangulation/zev_polygon_triangulator.h"

bool ZevTriangulationPoints::Triangulate(const ZevGenericArray& indices, const ZevGenericArray& sizes,
                                         ZevGenericArray& triangles) const
{
    // Cleared first, so every early return leaves the result empty.
    triangles.Clear();
    if (mCount <= 2 || !mPoints || sizes.GetCount() == 0)
        return false;
    const int m = sizes.Get<int32_t>(0);
    if (m < 1 || m > indices.GetCount())
        return false;
    // The loops over the first contour read points through these indices, so each one is checked
    // against mCount beforehand.
    for (int k = 0; k < m; ++k) {
        const int32_t index = indices.Get<int32_t>(k);
        if (index < 0 || index >= mCount)
            return false;
    }
    auto pointAt = [this](int index) {
        return ZevGeomPoint3(mPoints[3 * index], mPoints[3 * index + 1], mPoints[3 * index + 2]);
    };
    // Sums over the closed contour, the last point pairing with the first through the modulo. The
    // result is perpendicular to the contour and twice its area long: the unit square (0,0),
    // (1,0), (1,1), (0,1) at z = 0 gives (0, 0, -2). One or two points, or points on one line, sum
    // to zero and leave no direction.
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int k = 0; k < m; ++k) {
        const ZevGeomPoint3 c = pointAt(indices.Get<int32_t>(k));
        const ZevGeomPoint3 d = pointAt(indices.Get<int32_t>((k + 1) % m));
        sx += (d.z + c.z) * (d.y - c.y);
        sy += (d.z - c.z) * (d.x + c.x);
        sz += (d.y + c.y) * (d.x - c.x);
    }
    const ZevGeomDirection3 normal(sx, sy, sz);
    if (!normal.IsValid())
        return false;
    const ZevGeomPoint3 u = ZevGeomAnyPerpendicular(normal);
    const ZevGeomPoint3 v = ZevGeomCross(normal, u);
    ZevGeomFrame3 frame;
    frame.Make(ZevGeomPoint3(0.0, 0.0, 0.0), u, v, false);
    ZevGenericArray planar(&ZevPoint2ArrayDescriptor);
    // All points are projected, not just the contour's, so the caller's indices fit the planar
    // array unchanged.
    planar.Reserve(mCount);
    if (planar.GetCapacity() < mCount) {
        planar.Destroy();
        return false;
    }
    for (int i = 0; i < mCount; ++i) {
        const ZevGeomPoint2 st = ZevGeomPlaneFrameProject(pointAt(i), frame);
        planar.PushBack(&st);
    }
    double twiceArea = 0.0;
    for (int k = 0; k < m; ++k) {
        const ZevGeomPoint2& a = planar.Get<ZevGeomPoint2>(indices.Get<int32_t>(k));
        const ZevGeomPoint2& b = planar.Get<ZevGeomPoint2>(indices.Get<int32_t>((k + 1) % m));
        twiceArea += a.x * b.y - b.x * a.y;
    }
    ZevPolygonTriangulator triangulator;
    // The sign of the area tells which way the first contour runs in the plane's own axes.
    const bool result = triangulator.Triangulate(planar, 0, indices, sizes, twiceArea * 0.5 > 0, triangles);
    planar.Destroy();
    return result;
}
