#include "scene/processing/converter/zev_polygon_projection.h"

#include <cfloat>
#include <cmath>

ZevVector4 ComputeNewellPolygonNormal(const ZevVector4* points, const int* corners, int cornerCount)
{
    double nx = 0.0, ny = 0.0, nz = 0.0;
    const ZevVector4 origin;
    for (int j = 0; j < cornerCount; ++j) {
        const int k = (j + 1) % cornerCount;
        const ZevVector4& a = corners[j] < 0 ? origin : points[corners[j]];
        const ZevVector4& b = corners[k] < 0 ? origin : points[corners[k]];
        nx += (a[2] + b[2]) * (a[1] - b[1]);
        ny += (a[0] + b[0]) * (a[2] - b[2]);
        nz += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 0.0) || !std::isfinite(length))
        return ZevVector4(0.0, 0.0, 0.0, 0.0);
    return ZevVector4(nx / length, ny / length, nz / length, 0.0);
}

bool PolygonCornersSpanAPlane(const ZevVector4* points, const int* corners, int cornerCount)
{
    const ZevVector4 origin;
    auto corner = [&](int j) -> const ZevVector4& { return corners[j] < 0 ? origin : points[corners[j]]; };
    for (int j = 0; j < cornerCount; ++j) {
        const ZevVector4& p = corner(j);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
    }
    const ZevVector4& first = corner(0);
    int other = -1;
    for (int j = 1; j < cornerCount && other < 0; ++j) {
        const ZevVector4& p = corner(j);
        if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2])
            other = j;
    }
    if (other < 0)
        return false;
    const ZevVector4& second = corner(other);
    const double ax = second[0] - first[0], ay = second[1] - first[1], az = second[2] - first[2];
    for (int j = other + 1; j < cornerCount; ++j) {
        const ZevVector4& p = corner(j);
        const double bx = p[0] - first[0], by = p[1] - first[1], bz = p[2] - first[2];
        const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        if (cx != 0.0 || cy != 0.0 || cz != 0.0)
            return true;
    }
    return false;
}

namespace {

enum ProjectionAxis { kAxisX, kAxisY, kAxisZ };

ProjectionAxis DominantNormalAxis(double ax, double ay, double az)
{
    const double e = DBL_EPSILON;
    if (az - ay > e && az - ax > e)
        return kAxisZ;
    if (ay - ax > e && ay - az > e)
        return kAxisY;
    if (ax - ay > e && ax - az > e)
        return kAxisX;
    if (az - ay > e)
        return kAxisZ;
    if (ax - az > e)
        return kAxisX;
    return kAxisY;
}

} // namespace

int ChoosePolygonProjection(const ZevVector4& normal)
{
    const double e = DBL_EPSILON;
    const ProjectionAxis axis = DominantNormalAxis(std::fabs(normal[0]), std::fabs(normal[1]), std::fabs(normal[2]));
    // Rows in table order: axis and the component whose sign picks the row.
    static const struct {
        ProjectionAxis axis;
        int component;
        double sign;
    } kRows[6] = {{kAxisZ, 2, 1.0}, {kAxisZ, 2, -1.0}, {kAxisY, 1, 1.0},
                  {kAxisY, 1, -1.0}, {kAxisX, 0, 1.0}, {kAxisX, 0, -1.0}};
    for (int row = 0; row < 6; ++row)
        if (kRows[row].axis == axis && kRows[row].sign * normal[kRows[row].component] > e)
            return row;
    return 2;
}

void ProjectPolygonPoint(int projection, const ZevVector4& point, double& u, double& v)
{
    const double x = point[0], y = point[1], z = point[2];
    switch (projection) {
    case 0: u = x; v = y; break;
    case 1: u = x; v = -y; break;
    case 2: u = -x; v = z; break;
    case 3: u = x; v = z; break;
    case 4: u = y; v = z; break;
    default: u = -y; v = z; break;
    }
}
