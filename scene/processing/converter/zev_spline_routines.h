#pragma once

// B-spline basis values on plain knot arrays: the nonzero bases of one
// span, their tensor product at a surface parameter (with the window of
// control points they weigh), and the knot vectors a NURBS made from a
// patch receives.

// out[r] = N(span - r, order)(x) for r = 0 .. order - 1, the span's bases
// from the last to the first. Reads knots up to span + order - 1.
void EvaluateBSplineBasis(double x, int span, const double* knots, int order, double* out);

// Weights of the uOrder x vOrder control-point window at (u, v), V rows
// outer: out[j * uOrder + i] weighs control point (firstColumn + i,
// firstRow + j). Knot vectors hold count + order entries at least; a
// parameter outside [knot order - 1, knot count + order - 1] (or NaN) is
// clamped into it, so no knot past the vector is read. Within
// [knot order - 1, knot count] the window ends at the last control point;
// beyond, it passes it, and the caller wraps or drops those columns.
void ComputeSurfaceBasisWeights(double u, double v, int uCount, int vCount, int uOrder, int vOrder,
                                const double* uKnots, const double* vKnots, double* uScratch, double* vScratch,
                                double* out, int& firstColumn, int& firstRow);

// Knot vectors of a patch's two directions by patch type: 0 cubic Bezier
// (clamped, single interior knots, at least 8 knots), 3 B-spline
// (0 .. count - 1), 4 linear (clamped, at least 4 knots). Other types, and
// counts below those minimums, leave the vector untouched.
void ComputePatchKnotVectors(double* uKnots, int uKnotCount, int uPatchType, double* vKnots, int vKnotCount,
                             int vPatchType);
