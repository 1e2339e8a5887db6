#pragma once

// The small quaternion toolkit of curve-node rotation interpolation.
// Quaternions are four doubles x, y, z, w; sums, scalings and dot products
// are component-wise. Outputs may be the same arrays as inputs.

double VectorDot(const double* a, const double* b, int n);
void VectorAdd(double* out, const double* a, const double* b, int n);
void VectorScale(double* out, const double* a, double s, int n);

// Along the shorter arc; nearly equal rotations fall back to linear weights.
void QuaternionSlerp(double* out, const double* a, const double* b, double t);
// De Casteljau over n components with linear steps.
void QuaternionBezier4(double* out, const double* p0, const double* p1, const double* p2, const double* p3,
                       double u, int n = 4);
// 2 (a . b) b - a: a reflected through b.
void QuaternionDouble(double* out, const double* a, const double* b);
// The spherical Bezier control at b between its neighbours a and c: the
// leading one (after b) or the trailing one (before b).
void QuaternionBezierControl(double* out, const double* a, const double* b, const double* c, bool leading);
