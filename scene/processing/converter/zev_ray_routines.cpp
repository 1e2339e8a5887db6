/*
 * Solves for where an infinite line meets a triangle using cross and dot products, giving up as
 * soon as a weight leaves the triangle, and offers the same answer as three corner weights.
 */
#include "scene/processing/converter/zev_ray_routines.h"

namespace {

void SubtractVectors(const double* a, const double* b, double* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

void CrossVectors(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double DotVectors(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

bool IntersectRayTriangle(const double* origin, const double* direction, const double* v0, const double* v1,
                          const double* v2, double& t, double& u, double& v)
{
    double e1[3], e2[3], p[3], s[3], q[3];
    SubtractVectors(v1, v0, e1);
    SubtractVectors(v2, v0, e2);
    CrossVectors(direction, e2, p);
    const double determinant = DotVectors(p, e1);
    // Written so that a NaN determinant misses as well.
    if (!(determinant <= -1e-6 || determinant >= 1e-6))
        return false;
    SubtractVectors(origin, v0, s);
    // With corners (0,0,0), (1,0,0), (0,1,0), origin (0.25,0.25,1) and direction (0,0,-1), the
    // determinant is 1, u and v are 0.25 and t is 1. A miss from here on has already overwritten
    // u.
    u = DotVectors(s, p) / determinant;
    if (!(u >= 0.0 && u <= 1.0))
        return false;
    CrossVectors(s, e1, q);
    v = DotVectors(q, direction) / determinant;
    if (!(v >= 0.0 && u + v <= 1.0))
        return false;
    t = DotVectors(q, e2) / determinant;
    return true;
}

bool RayTriangleBarycentric(const double* origin, const double* direction, const double* v0, const double* v1,
                            const double* v2, double& w0, double& w2, double& w1)
{
    double t = 0.0, u = 0.0, v = 0.0;
    if (!IntersectRayTriangle(origin, direction, v0, v1, v2, t, u, v))
        return false;
    // The weights sum to 1. The outputs are written only on a hit, so a miss leaves the caller's
    // values alone.
    w0 = 1.0 - u - v;
    w2 = v;
    w1 = u;
    return true;
}
