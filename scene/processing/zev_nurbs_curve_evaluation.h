#pragma once

// Points of a NURBS curve from plain arrays: span search, basis values and
// the rational point. Curve forms: 0 open, 1 closed, 2 periodic.

#include "scene/core/zev_vector.h"

// n is the evaluation point count of the curve's form (control points,
// one more when closed, degree more when periodic); knots up to index
// n + degree are read.
int FindNurbsCurveSpan(int n, int degree, double x, const double* knots);

// The degree + 1 nonzero basis values of the span into out.
void EvaluateNurbsCurveBasis(int n, int span, int form, int degree, double x, const double* knots, double* out);

// The point at x, divided by its weighted basis sum, with w = 1; w = -1
// (no point) when that sum is 0. Indices past the last control point wrap
// by the form: periodic continues from the first, closed takes the first,
// open repeats the last.
void EvaluateNurbsCurvePoint(int n, int controlPointCount, int form, int degree, double x, const double* knots,
                             const ZevVector4* controlPoints, ZevVector4& out);

inline void ZevEvaluateNurbsCurvePoint(int n, int controlPointCount, int form, int degree, double x,
                                       const double* knots, const ZevVector4* controlPoints, ZevVector4& out)
{
    EvaluateNurbsCurvePoint(n, controlPointCount, form, degree, x, knots, controlPoints, out);
}
