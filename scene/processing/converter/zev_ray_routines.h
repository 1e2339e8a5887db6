#pragma once

// The line-triangle test that projects points of one mesh onto the
// triangles of another: the whole line counts (hits behind the origin
// too) and both faces hit; a line within 1e-6 of the triangle's plane
// direction misses. Points and directions are three doubles.

// The hit is at (1 - u - v) V0 + u V1 + v V2 and at origin + t direction.
bool IntersectRayTriangle(const double* origin, const double* direction, const double* v0, const double* v1,
                          const double* v2, double& t, double& u, double& v);

// The same test answering the corner weights: w0 of V0, then w2 of V2,
// then w1 of V1.
bool RayTriangleBarycentric(const double* origin, const double* direction, const double* v0, const double* v1,
                            const double* v2, double& w0, double& w2, double& w1);
