/*
 * Evaluates B-spline bases and builds patch knot vectors. For a surface point, each parameter is
 * clamped, its knot span is found, the bases of that span are computed into scratch arrays, and
 * their products become the weights. The knot vector routines stand apart and handle each
 * direction separately.
 */
#include "scene/processing/converter/zev_spline_routines.h"

void EvaluateBSplineBasis(double x, int span, const double* knots, int order, double* out)
{
    if (!out || order < 1)
        return;
    out[0] = 1.0;
    for (int i = 0; i <= order - 2; ++i) {
        out[i + 1] = 0.0;
        // Runs downwards so that out[r] still holds the lower order's value when it is split
        // between out[r + 1] and itself. For knots 0, 1, 2, ..., x 2.5, span 2 and order 3, the
        // result is 0.125, 0.75, 0.125.
        for (int r = i; r >= 0; --r) {
            const int m = span - r;
            double alpha = 0.0;
            if (m >= 0) {
                const double denominator = knots[m + i + 1] - knots[m];
                // Repeated knots give a zero width; alpha then stays 0 instead of dividing by
                // zero.
                if (denominator != 0.0)
                    alpha = (x - knots[m]) / denominator;
            }
            out[r + 1] = (1.0 - alpha) * out[r] + out[r + 1];
            out[r] = alpha * out[r];
        }
    }
}

namespace {

// The parameter clamped between knot order - 1 and the highest knot the
// span search reads.
double ClampToKnotRange(double parameter, int count, int order, const double* knots)
{
    const double low = knots[order - 1];
    const double high = knots[count + order - 1];
    // The negated comparison also sends a NaN to the low end.
    if (!(parameter >= low))
        return low;
    if (!(parameter <= high))
        return high;
    return parameter;
}

// The knot span of the parameter: count - 1 at the range's end, else the
// last knot at or below it.
int FindSurfaceSpan(double parameter, int count, int order, const double* knots)
{
    // The search below would return at least count here, and the window would pass the last
    // control point.
    if (parameter == knots[count])
        return count - 1;
    // Searching from the top passes over repeated knots: for 0, 0, 0, 0, 1, 1, 1, 1 and parameter
    // 0 it returns 3.
    for (int e = count + order - 1; e >= 0; --e)
        if (knots[e] <= parameter)
            return e;
    return 0;
}

} // namespace

void ComputeSurfaceBasisWeights(double u, double v, int uCount, int vCount, int uOrder, int vOrder,
                                const double* uKnots, const double* vKnots, double* uScratch, double* vScratch,
                                double* out, int& firstColumn, int& firstRow)
{
    firstColumn = 0;
    firstRow = 0;
    if (uOrder < 1 || vOrder < 1 || !out)
        return;
    if (uCount < uOrder || vCount < vOrder || !uKnots || !vKnots || !uScratch || !vScratch) {
        for (int w = 0; w < uOrder * vOrder; ++w)
            out[w] = 0.0;
        return;
    }
    u = ClampToKnotRange(u, uCount, uOrder, uKnots);
    v = ClampToKnotRange(v, vCount, vOrder, vKnots);
    const int uSpan = FindSurfaceSpan(u, uCount, uOrder, uKnots);
    const int vSpan = FindSurfaceSpan(v, vCount, vOrder, vKnots);
    // Span 5 with order 4 weighs columns 2 to 5.
    firstColumn = uSpan - uOrder + 1;
    firstRow = vSpan - vOrder + 1;
    EvaluateBSplineBasis(u, uSpan, uKnots, uOrder, uScratch);
    EvaluateBSplineBasis(v, vSpan, vKnots, vOrder, vScratch);
    // The scratch bases run from last to first, so they are read backwards.
    for (int j = 0; j < vOrder; ++j)
        for (int i = 0; i < uOrder; ++i)
            out[j * uOrder + i] = uScratch[uOrder - 1 - i] * vScratch[vOrder - 1 - j];
}

namespace {

// Clamped knots: `ends` copies of 0, single interior knots 1, 2, ...,
// `ends` copies of the next value.
void FillClampedPatchKnots(double* knots, int count, int ends)
{
    int k = 0;
    for (; k < ends; ++k)
        knots[k] = 0.0;
    // With count 10 and ends 4 there are 2 interior knots: 0, 0, 0, 0, 1, 2, 3, 3, 3, 3. The
    // callers ensure count is at least twice ends.
    const int interior = count - 2 * ends;
    for (int i = 1; i <= interior; ++i)
        knots[k++] = i;
    const double last = interior + 1;
    for (int i = 0; i < ends; ++i)
        knots[k++] = last;
}

void FillPatchKnots(double* knots, int count, int patchType)
{
    if (!knots)
        return;
    switch (patchType) {
    case 0:
        if (count >= 8)
            FillClampedPatchKnots(knots, count, 4);
        break;
    case 3:
        for (int i = 0; i < count; ++i)
            knots[i] = i;
        break;
    case 4:
        if (count >= 4)
            FillClampedPatchKnots(knots, count, 2);
        break;
    default:
        break;
    }
}

} // namespace

void ComputePatchKnotVectors(double* uKnots, int uKnotCount, int uPatchType, double* vKnots, int vKnotCount,
                             int vPatchType)
{
    FillPatchKnots(uKnots, uKnotCount, uPatchType);
    FillPatchKnots(vKnots, vKnotCount, vPatchType);
}
