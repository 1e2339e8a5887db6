/*
 * Turns the parameter values of a curve or surface block into full NURBS knot vectors and checks
 * them against its degrees and control points. FitObjFreeFormKnots sends u, and for a surface v,
 * through FitObjDirection, which rewrites the block's knots in place and gives the control points
 * they take, then compares the product with what the block holds. Reasons for refusal are returned
 * as text, and an empty text means agreement. ObjFreeFormRangeLeftOut indexes the knots by degree
 * without checking, so it may be called only on a block that was fitted.
 */
#include "scene/formats/obj/obj_free_form.h"

#include "scene/formats/obj/obj_file_reader.h"

#include <cmath>
#include <cstdio>

namespace {

// Control points of one block at most: the grid is allocated whole.
constexpr long long kMostObjControlPoints = 1 << 24;

std::string ObjNumberText(double value)
{
    // "%g" keeps six significant digits, so two values that differ further down read the same in a
    // message.
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// A Bezier's breakpoints as the knots of the same shape: the ends degree + 1
// times, each inner one degree times (segments meet with continuity 0).
bool ExpandObjBezierKnots(int degree, ZevArray<double>& values)
{
    // Built apart and assigned last, so a failed Add leaves the values as they were. Degree 3 with
    // breakpoints 0, 1, 2 gives 0 0 0 0 1 1 1 2 2 2 2, which is 4 + 3 + 4 = 11 knots.
    ZevArray<double> knots;
    const int last = values.GetCount() - 1;
    for (int i = 0; i <= last; ++i) {
        const int times = i == 0 || i == last ? degree + 1 : degree;
        for (int k = 0; k < times; ++k) {
            if (knots.Add(values[i]) < 0)
                return false;
        }
    }
    values = knots;
    return true;
}

// The knots of one direction checked against its degree, a Bezier's
// breakpoints expanded first: the number of control points they take, or
// -1 with why not.
long long FitObjDirection(int type, int degree, ZevArray<double>& values, const char* axis, std::string& why)
{
    if (degree < 1) {
        why = "degree " + std::to_string(degree) + " in " + axis;
        return -1;
    }
    // This has to come before the order test below: a NaN compares false with everything and would
    // pass as not decreasing.
    for (int i = 0; i < values.GetCount(); ++i) {
        if (!std::isfinite(values[i])) {
            why = std::string(axis) + " parameter " + ObjNumberText(values[i]) + " is no number";
            return -1;
        }
    }
    if (type == kObjBezier) {
        if (values.GetCount() < 2) {
            why = std::to_string(values.GetCount()) + " " + axis + " breakpoints, where a Bezier takes at least 2";
            return -1;
        }
        // Bounds the expanded length from above before anything is allocated; 3 breakpoints of
        // degree 3 give 14 here and 11 when expanded. The cast keeps the product of two ints from
        // overflowing.
        const long long knots = static_cast<long long>(values.GetCount() - 1) * degree + 2LL * degree + 2;
        if (knots > kMostObjControlPoints) {
            why = std::string("more ") + axis + " control points than " + std::to_string(kMostObjControlPoints);
            return -1;
        }
        if (!ExpandObjBezierKnots(degree, values)) {
            why = "no memory for its knots";
            return -1;
        }
    }
    // A knot vector has degree + 1 more entries than control points, and a curve needs at least
    // degree + 1 of those, hence 2 * degree + 2. ObjRangeLeftOut relies on this minimum for its
    // two indices.
    const long long count = values.GetCount();
    if (count < 2LL * degree + 2) {
        why = std::to_string(count) + " " + axis + " knots for degree " + std::to_string(degree) +
              ", which takes at least " + std::to_string(2LL * degree + 2);
        return -1;
    }
    // Length of the run of equal knots ending at i. Expanded Bezier ends just reach degree + 1; a
    // Bezier that repeats its first breakpoint is refused here, since degree 3 with 0, 0, 1 starts
    // with 4 + 3 = 7 equal knots.
    int repeated = 1;
    for (int i = 1; i < values.GetCount(); ++i) {
        if (values[i] < values[i - 1]) {
            why = std::string(axis) + " knots that decrease (" + ObjNumberText(values[i]) + " after " +
                  ObjNumberText(values[i - 1]) + ")";
            return -1;
        }
        repeated = values[i] == values[i - 1] ? repeated + 1 : 1;
        if (repeated > degree + 1) {
            why = std::string(axis) + " knot " + ObjNumberText(values[i]) + " more often than " +
                  std::to_string(degree + 1) + " times";
            return -1;
        }
    }
    // At least degree + 1 after the checks above, so it can't be taken for the -1 of a refusal; 11
    // knots of degree 3 give 7.
    return count - degree - 1;
}

// The span of one direction's knots differing from its range, worded; empty
// when they agree.
std::string ObjRangeLeftOut(const char* axis, double from, double to, const ZevArray<double>& knots, int degree)
{
    // The shape runs from knot number degree to the one as far from the end: for 0 0 0 0 1 1 1 2 2
    // 2 2 of degree 3, entries 3 and 7, so 0 to 2.
    const double first = knots[degree];
    const double last = knots[knots.GetCount() - degree - 1];
    // The tolerance is absolute for knots up to 1 in size and relative above: 1e-9 at 0.5, 1e-6 at
    // 1000.
    const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fmax(1.0, std::fabs(b)); };
    if (same(from, first) && same(to, last))
        return std::string();
    return std::string(axis) + " " + ObjNumberText(from) + " to " + ObjNumberText(to) + " of the knots' " +
           ObjNumberText(first) + " to " + ObjNumberText(last);
}

} // namespace

const char* ObjFreeFormTypeName(int type)
{
    // Indexed by ObjFreeFormType, so the words must keep the order of its values.
    static const char* const kNames[] = {"none", "bmatrix", "bezier", "bspline", "cardinal", "taylor"};
    return type >= kObjNoType && type <= kObjTaylor ? kNames[type] : "none";
}

bool IsObjFreeFormTypeRead(int type)
{
    return type == kObjBezier || type == kObjBSpline;
}

std::string FitObjFreeFormKnots(ObjSurface& block, bool surface)
{
    std::string why;
    const long long nu = FitObjDirection(block.type, block.degreeU, block.knotsU, "u", why);
    if (nu < 0)
        return why;
    // Stays 1 for a curve, so the product below is the u count alone and one set of checks serves
    // both.
    long long nv = 1;
    if (surface) {
        nv = FitObjDirection(block.type, block.degreeV, block.knotsV, "v", why);
        if (nv < 0)
            return why;
    }
    if (nu * nv > kMostObjControlPoints)
        return "knots that take " + std::to_string(nu) + " x " + std::to_string(nv) + " control points, more than " +
               std::to_string(kMostObjControlPoints);
    if (block.controlPoints.GetCount() == nu * nv)
        return std::string();
    std::string take = std::to_string(nu * nv);
    if (surface)
        take += " (" + std::to_string(nu) + " x " + std::to_string(nv) + ")";
    return std::to_string(block.controlPoints.GetCount()) + " control points where its knots take " + take;
}

std::string ObjFreeFormRangeLeftOut(const ObjSurface& block, bool surface)
{
    std::string u = ObjRangeLeftOut("u", block.range[0], block.range[1], block.knotsU, block.degreeU);
    const std::string v =
        surface ? ObjRangeLeftOut("v", block.range[2], block.range[3], block.knotsV, block.degreeV) : std::string();
    if (!u.empty() && !v.empty())
        return u + ", " + v;
    return u.empty() ? v : u;
}
