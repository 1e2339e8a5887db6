/*
 * Evaluates a rational B-spline curve at one parameter. EvaluateNurbsCurvePoint finds the knot
 * span for x, gets the degree + 1 basis values of that span, sums the control points with them in
 * all four components and divides by the fourth. Points are summed as stored, so x, y and z must
 * already carry their weight.
 */
#include "scene/processing/zev_nurbs_curve_evaluation.h"

#include "scene/core/zev_array.h"

int FindNurbsCurveSpan(int n, int degree, double x, const double* knots)
{
    if (x == knots[n + 1])
        return n;
    int low = degree;
    int high = n + 1;
    int mid = (low + high) / 2;
    // With degree 2, n 3 and knots 0 0 0 1 2 2 2, x = 0.5 starts at mid 3, moves high to 3 and
    // ends at span 2. An x outside the range ends at degree or n through the break.
    while (!(knots[mid] <= x && x < knots[mid + 1])) {
        if (x < knots[mid])
            high = mid;
        else
            low = mid;
        mid = (low + high) / 2;
        if (high - low <= 1)
            break;
    }
    return mid;
}

void EvaluateNurbsCurveBasis(int n, int span, int form, int degree, double x, const double* knots, double* out)
{
    ZevArray<double> left;
    ZevArray<double> right;
    if (!left.Resize(degree + 1) || !right.Resize(degree + 1))
        return;
    out[0] = 1.0;
    for (int j = 1; j <= degree; ++j) {
        left[j] = x - knots[span + 1 - j];
        right[j] = knots[span + j] - x;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double denominator = right[r + 1] + left[j - r];
            // Repeated knots can make the denominator 0; the term then counts as 0. For degree 1
            // between knots 0 and 1, x = 0.25 gives 0.75 and 0.25.
            const double term = denominator == 0.0 ? 0.0 : out[r] / denominator;
            out[r] = saved + right[r + 1] * term;
            saved = left[j - r] * term;
        }
        out[j] = saved;
    }
    if ((form == 0 || form == 1) && span == n)
        out[degree] = 1.0;
}

void EvaluateNurbsCurvePoint(int n, int controlPointCount, int form, int degree, double x, const double* knots,
                             const ZevVector4* controlPoints, ZevVector4& out)
{
    out = ZevVector4(0.0, 0.0, 0.0, -1.0);
    ZevArray<double> basis;
    if (controlPointCount <= 0 || degree < 0 || !basis.Resize(degree + 1))
        return;
    const int span = FindNurbsCurveSpan(n, degree, x, knots);
    EvaluateNurbsCurveBasis(n, span, form, degree, x, knots, basis.GetArray());
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    for (int j = 0; j <= degree; ++j) {
        // Five periodic points, degree 3 and span 6 use points 3, 4, 0 and 1.
        int index = span - degree + j;
        if (index >= controlPointCount) {
            if (form == 2)
                index %= controlPointCount; // one wrap when the order fits the points, never out of range
            else
                index = form == 1 ? 0 : controlPointCount - 1;
        }
        if (index < 0)
            index = 0;
        const ZevVector4& point = controlPoints[index];
        for (int c = 0; c < 4; ++c)
            sum[c] += basis[j] * point[c];
    }
    if (sum[3] != 0.0)
        out = ZevVector4(sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], 1.0);
    else
        out = ZevVector4(sum[0], sum[1], sum[2], -1.0);
}
