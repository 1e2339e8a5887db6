// The patch and NURBS surface evaluators: point counts, points on known
// surfaces, seams, poles, mapping weights and the refusal of a zero
// rational sum.

#include "scene/processing/converter/zev_nurbs_surface_evaluator.h"
#include "scene/processing/converter/zev_surface_evaluator.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct EvaluatorDeleter {
    void operator()(ZevSurfaceEvaluator* evaluator) const { evaluator->Destroy(); }
};
using EvaluatorPointer = std::unique_ptr<ZevSurfaceEvaluator, EvaluatorDeleter>;

// A wavy grid: distinct points, row j column i.
std::vector<ZevVector4> WavyGrid(int uCount, int vCount)
{
    std::vector<ZevVector4> points;
    // u runs fastest, so point (i, j) sits at j * uCount + i, the layout that BezierPoint and the
    // corner checks index into; in a 4 x 4 grid, index 12 is i = 0, j = 3.
    for (int j = 0; j < vCount; ++j)
        for (int i = 0; i < uCount; ++i)
            points.emplace_back(i * 1.5, j * 2.0, std::sin(i * 0.7 + j * 1.3), 1.0);
    return points;
}

struct EvaluatorOutput {
    int uPoints = 0;
    int vPoints = 0;
    int result = 0;
    std::vector<ZevVector4> points;
    std::vector<ZevVector4> normals;
};

EvaluatorOutput RunEvaluator(ZevSurfaceEvaluator& evaluator, ZevWeightedMapping* mapping = nullptr)
{
    // Steps, closures and control points must be set before this runs, because the buffers are
    // sized from the counts read here and then handed over as raw addresses.
    EvaluatorOutput out;
    out.uPoints = evaluator.GetUPointCount();
    out.vPoints = evaluator.GetVPointCount();
    if (out.uPoints > 0 && out.vPoints > 0) {
        out.points.resize(static_cast<size_t>(out.uPoints) * out.vPoints);
        out.normals.resize(out.points.size());
    }
    evaluator.SetPointBuffer(out.points.data());
    evaluator.SetNormalBuffer(out.normals.data());
    // The caller fixes only the source count; the destination count becomes the number of samples,
    // which is why the tests construct their mapping with 0 destinations.
    if (mapping)
        mapping->Reset(mapping->GetElementCount(ZevWeightedMapping::eSource), static_cast<int>(out.points.size()));
    out.result = evaluator.Evaluate(mapping);
    return out;
}

EvaluatorPointer PatchEvaluator(int uType, int vType, std::vector<ZevVector4>& grid, int uCount, int vCount,
                                int uStep, int vStep, bool uClosed = false, bool vClosed = false)
{
    EvaluatorPointer evaluator(CreatePatchEvaluator(uType, vType));
    evaluator->SetUClosed(uClosed);
    evaluator->SetVClosed(vClosed);
    evaluator->SetUStep(uStep);
    evaluator->SetVStep(vStep);
    // The evaluator receives the address of the caller's points, so the grid has to outlive the
    // evaluation and must not be resized before it.
    evaluator->SetControlPoints(grid.data(), uCount, vCount);
    return evaluator;
}

double Bernstein3(int i, double t)
{
    // The binomial coefficients of the cubic. At t = 0.5 the four weights are 1/8, 3/8, 3/8 and
    // 1/8; at t = 0, pow(0, 0) gives 1, so the first weight is 1 and the others are 0.
    const double c[4] = {1, 3, 3, 1};
    return c[i] * std::pow(t, i) * std::pow(1 - t, 3 - i);
}

ZevVector4 BezierPoint(const std::vector<ZevVector4>& grid, double u, double v)
{
    // A reference independent of the evaluators: the full sum over 16 points. It leaves out the w
    // of the control points, so it holds only for grids whose weights are equal.
    ZevVector4 point;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            for (int axis = 0; axis < 3; ++axis)
                point[axis] += Bernstein3(i, u) * Bernstein3(j, v) * grid[j * 4 + i][axis];
    return point;
}

void ExpectNear3(const ZevVector4& a, const ZevVector4& b, double tolerance)
{
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(a[axis], b[axis], tolerance) << "axis " << axis;
}

// A NURBS evaluator over the grid with knots and weights (kept alive by the caller).
struct NurbsSetup {
    std::vector<ZevVector4> grid;
    std::vector<double> uKnots;
    std::vector<double> vKnots;
    std::vector<double> weights;
    std::vector<double> scratch;
    // Declared last and so destroyed first, while the arrays whose addresses it was given still
    // exist.
    EvaluatorPointer evaluator;

    // Both knot vectors must be filled before the call, with count + order entries for an open
    // direction. None of the vectors may be resized afterwards, since the evaluator was given
    // their addresses.
    void Build(int order, int uCount, int vCount, int uStep, int vStep, bool uClosed = false)
    {
        // A grid or weights set beforehand are kept, which the weight tests depend on. The grid
        // comes first because the default weights take their length from it.
        if (grid.empty())
            grid = WavyGrid(uCount, vCount);
        if (weights.empty())
            weights.assign(grid.size(), 1.0);
        scratch.assign(grid.size() * 3, 0.0);
        ZevNurbsSurfaceEvaluator* nurbs = CreateNurbsEvaluator(order, order);
        evaluator.reset(nurbs);
        nurbs->SetUClosed(uClosed);
        nurbs->SetUStep(uStep);
        nurbs->SetVStep(vStep);
        nurbs->SetControlPoints(grid.data(), uCount, vCount);
        nurbs->SetArray(ZevNurbsSurfaceEvaluator::eUKnots, uKnots.data());
        nurbs->SetArray(ZevNurbsSurfaceEvaluator::eVKnots, vKnots.data());
        nurbs->SetArray(ZevNurbsSurfaceEvaluator::eWeights, weights.data());
        nurbs->SetArray(ZevNurbsSurfaceEvaluator::eWeightedPoints, scratch.data());
    }
};

// Order 4 over 4 points needs 4 + 4 = 8 knots. The fourfold end knots leave a single span, on
// which the B-spline basis is the cubic Bernstein basis.
const std::vector<double> kBezierKnots = {0, 0, 0, 0, 1, 1, 1, 1};

} // namespace

TEST(SurfaceEvaluatorTest, BezierPatchGivesThirteenByThirteenThroughItsCorners)
{
    std::vector<ZevVector4> grid = WavyGrid(4, 4);
    EvaluatorPointer evaluator = PatchEvaluator(ZevSurfaceEvaluator::eBezier, ZevSurfaceEvaluator::eBezier, grid, 4,
                                                4, 4, 4);
    const EvaluatorOutput out = RunEvaluator(*evaluator);
    // Four points make three uniform segments of 4 steps: 3 * 4 + 1 = 13. Index 12 therefore ends
    // the first row and 12 * 13 starts the last.
    ASSERT_EQ(out.uPoints, 13);
    ASSERT_EQ(out.vPoints, 13);
    EXPECT_EQ(out.result, 0);
    ExpectNear3(out.points[0], grid[0], 1e-12);
    ExpectNear3(out.points[12], grid[3], 1e-12);
    ExpectNear3(out.points[12 * 13], grid[12], 1e-12);
    ExpectNear3(out.points[13 * 13 - 1], grid[15], 1e-12);
    // Sample 6 of 0 to 12 lies at 6 / 12 = 0.5 in each direction.
    ExpectNear3(out.points[6 * 13 + 6], BezierPoint(grid, 0.5, 0.5), 1e-12);
}

TEST(SurfaceEvaluatorTest, ClosedBSplineDirectionWrapsAroundTheSeam)
{
    std::vector<ZevVector4> grid = WavyGrid(8, 4);
    EvaluatorPointer evaluator = PatchEvaluator(ZevSurfaceEvaluator::eBSpline, ZevSurfaceEvaluator::eBSpline, grid,
                                                8, 4, 4, 2, true, false);
    ZevWeightedMapping mapping(32, 0);
    const EvaluatorOutput out = RunEvaluator(*evaluator, &mapping);
    // Closed u has 8 spans of 4 samples and no end sample, which would repeat the first: 32. Open
    // v has one span of 2 samples plus its end: 3.
    ASSERT_EQ(out.uPoints, 32);
    ASSERT_EQ(out.vPoints, 3);
    EXPECT_EQ(out.result, 32);
    // Column 31 lies in the last span, whose window is columns 7, 0, 1, 2.
    std::vector<int> columns;
    // Source indices count row by row, so the remainder by 8 leaves the column.
    for (int k = 0; k < mapping.GetRelationCount(ZevWeightedMapping::eDestination, 31); ++k)
        columns.push_back(mapping.GetRelation(ZevWeightedMapping::eDestination, 31, k).mIndex % 8);
    for (int expected : {7, 0, 1, 2})
        EXPECT_NE(std::find(columns.begin(), columns.end(), expected), columns.end()) << expected;
    // Every point of a uniform cubic B-spline records 9 to 16 relations summing to 1.
    for (int point = 0; point < 96; ++point) {
        // On a knot one of the four cubic weights is zero, which leaves 3 x 3 = 9 relations;
        // inside a span in both directions all four count, giving 4 x 4 = 16.
        const int relations = mapping.GetRelationCount(ZevWeightedMapping::eDestination, point);
        EXPECT_GE(relations, 9);
        EXPECT_LE(relations, 16);
        EXPECT_NEAR(mapping.GetRelationSum(ZevWeightedMapping::eDestination, point, false), 1.0, 1e-12);
    }
}

TEST(SurfaceEvaluatorTest, LinearPatchReproducesItsControlPoints)
{
    std::vector<ZevVector4> grid = WavyGrid(3, 2);
    EvaluatorPointer evaluator = PatchEvaluator(ZevSurfaceEvaluator::eLinear, ZevSurfaceEvaluator::eLinear, grid, 3,
                                                2, 1, 1);
    const EvaluatorOutput out = RunEvaluator(*evaluator);
    ASSERT_EQ(out.uPoints, 3);
    ASSERT_EQ(out.vPoints, 2);
    for (size_t k = 0; k < grid.size(); ++k)
        ExpectNear3(out.points[k], grid[k], 1e-12);
}

TEST(SurfaceEvaluatorTest, PoleRowGivesOneNormal)
{
    std::vector<ZevVector4> grid = WavyGrid(4, 4);
    // Row 0 shrinks to one point, so the u derivative vanishes along the v start and a cross
    // product of the two derivatives cannot give a normal there.
    for (int i = 0; i < 4; ++i)
        grid[i] = ZevVector4(1.0, -2.0, 0.5, 1.0);
    EvaluatorPointer evaluator = PatchEvaluator(ZevSurfaceEvaluator::eBezier, ZevSurfaceEvaluator::eBezier, grid, 4,
                                                4, 4, 4);
    EXPECT_TRUE(evaluator->IsVStartCollapsed());
    EXPECT_FALSE(evaluator->IsVEndCollapsed());
    const EvaluatorOutput out = RunEvaluator(*evaluator);
    ASSERT_EQ(out.uPoints, 13);
    const ZevVector4& first = out.normals[0];
    // Without this check a row of zero normals would pass the equality loop below.
    EXPECT_GT(std::fabs(first[0]) + std::fabs(first[1]) + std::fabs(first[2]), 1e-9);
    for (int x = 1; x < out.uPoints; ++x)
        ExpectNear3(out.normals[x], first, 0.0);
}

TEST(SurfaceEvaluatorTest, TensionOneMatchesCardinalTypeAndZeroStepStoresOne)
{
    std::vector<ZevVector4> grid = WavyGrid(5, 5);
    EvaluatorPointer typed = PatchEvaluator(ZevSurfaceEvaluator::eCardinal, ZevSurfaceEvaluator::eCardinal, grid, 5,
                                            5, 3, 3);
    EvaluatorPointer tensioned = PatchEvaluator(ZevSurfaceEvaluator::eLinear, ZevSurfaceEvaluator::eLinear, grid, 5,
                                                5, 3, 3);
    tensioned->SetUCardinal(1.0);
    tensioned->SetVCardinal(1.0);
    const EvaluatorOutput a = RunEvaluator(*typed);
    const EvaluatorOutput b = RunEvaluator(*tensioned);
    ASSERT_EQ(a.points.size(), b.points.size());
    ASSERT_FALSE(a.points.empty());
    for (size_t k = 0; k < a.points.size(); ++k) {
        ExpectNear3(a.points[k], b.points[k], 1e-12);
        ExpectNear3(a.normals[k], b.normals[k], 1e-12);
    }
    EXPECT_EQ(typed->SetUStep(0), 1);
}

TEST(SurfaceEvaluatorTest, SmallPatchGridsWrapInsideTheirPoints)
{
    // Fewer control points than a window: indices wrap modulo the count.
    std::vector<ZevVector4> grid = WavyGrid(2, 1);
    EvaluatorPointer evaluator = PatchEvaluator(ZevSurfaceEvaluator::eBSpline, ZevSurfaceEvaluator::eBezier, grid, 2,
                                                1, 2, 2, true, true);
    ZevWeightedMapping mapping(2, 0);
    const EvaluatorOutput out = RunEvaluator(*evaluator, &mapping);
    ASSERT_GT(out.uPoints, 0);
    ASSERT_GT(out.vPoints, 0);
    for (int point = 0; point < out.uPoints * out.vPoints; ++point)
        for (int k = 0; k < mapping.GetRelationCount(ZevWeightedMapping::eDestination, point); ++k) {
            const int source = mapping.GetRelation(ZevWeightedMapping::eDestination, point, k).mIndex;
            EXPECT_GE(source, 0);
            EXPECT_LT(source, 2);
        }
}

TEST(SurfaceEvaluatorTest, CountKnotSpansSkipsEmptyIntervals)
{
    // At order 4 the domain runs from knots[3] = 0 to knots[7] = 3. Of its intervals 0-1, 1-1, 1-2
    // and 2-3 the second is empty, which leaves 3.
    const double knots[] = {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3};
    EXPECT_EQ(CountKnotSpans(knots, 11, 4), 3);
    EXPECT_EQ(CountKnotSpans(kBezierKnots.data(), 8, 4), 1);
}

TEST(SurfaceEvaluatorTest, NurbsWithBezierKnotsSamplesTheBezierPatch)
{
    NurbsSetup setup;
    setup.uKnots = kBezierKnots;
    setup.vKnots = kBezierKnots;
    setup.Build(4, 4, 4, 4, 4);
    ZevWeightedMapping mapping(16, 0);
    const EvaluatorOutput out = RunEvaluator(*setup.evaluator, &mapping);
    ASSERT_EQ(out.uPoints, 5);
    ASSERT_EQ(out.vPoints, 5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            // The divisor is slightly more than the step, so sample 4 is expected at about 1 -
            // 2.5e-9 and not at 1. The shift matters: x changes by 4.5 per unit of u, so it moves
            // x by about 1.1e-8, more than the tolerance of 1e-9.
            const double u = c / (4 + 1e-8);
            const double v = r / (4 + 1e-8);
            ExpectNear3(out.points[r * 5 + c], BezierPoint(setup.grid, u, v), 1e-9);
            EXPECT_NEAR(mapping.GetRelationSum(ZevWeightedMapping::eDestination, r * 5 + c, false), 1.0, 1e-9);
        }
}

TEST(SurfaceEvaluatorTest, NurbsRepeatedKnotDropsAStep)
{
    NurbsSetup plain;
    plain.uKnots = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    plain.vKnots = kBezierKnots;
    plain.Build(4, 6, 4, 3, 3);
    NurbsSetup repeated;
    repeated.uKnots = {0, 0, 0, 0, 1, 1, 3, 3, 3, 3};
    repeated.vKnots = kBezierKnots;
    repeated.Build(4, 6, 4, 3, 3);
    // Three spans of 3 steps plus the end give 10. With the knot 1 doubled only 0-1 and 1-3 have
    // any length, so 2 * 3 + 1 = 7.
    EXPECT_EQ(plain.evaluator->GetUPointCount(), 10);
    EXPECT_EQ(repeated.evaluator->GetUPointCount(), 7);
    EXPECT_EQ(RunEvaluator(*repeated.evaluator).result, 0);
}

TEST(SurfaceEvaluatorTest, NurbsWeightsScaleFreely)
{
    NurbsSetup unit;
    unit.uKnots = {0, 0, 0, 1, 2, 3, 3, 3};
    unit.vKnots = {0, 0, 0, 1, 1, 1};
    unit.grid = WavyGrid(5, 3);
    unit.weights = {1, 2, 0.5, 1, 3, 1, 1, 1, 2, 1, 0.5, 1, 1, 4, 1};
    unit.Build(3, 5, 3, 3, 2);
    NurbsSetup doubled;
    doubled.uKnots = unit.uKnots;
    doubled.vKnots = unit.vKnots;
    doubled.grid = unit.grid;
    // A common factor cancels between the weighted sum and the sum of weights, so doubling must
    // not move points or normals.
    for (double w : unit.weights)
        doubled.weights.push_back(2.0 * w);
    doubled.Build(3, 5, 3, 3, 2);
    const EvaluatorOutput a = RunEvaluator(*unit.evaluator);
    const EvaluatorOutput b = RunEvaluator(*doubled.evaluator);
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(a.points.size(), b.points.size());
    for (size_t k = 0; k < a.points.size(); ++k) {
        ExpectNear3(a.points[k], b.points[k], 1e-12);
        ExpectNear3(a.normals[k], b.normals[k], 1e-12);
    }
}

TEST(SurfaceEvaluatorTest, NurbsPeriodicLastSpanWrapsItsWindow)
{
    NurbsSetup setup;
    // Closed layout: 6 + 2 * 4 - 1 = 13 uniform knots, six spans.
    for (int k = 0; k < 13; ++k)
        setup.uKnots.push_back(k);
    setup.vKnots = kBezierKnots;
    setup.Build(4, 6, 4, 2, 1, true);
    ZevWeightedMapping mapping(24, 0);
    const EvaluatorOutput out = RunEvaluator(*setup.evaluator, &mapping);
    ASSERT_EQ(out.uPoints, 12);
    ASSERT_EQ(out.vPoints, 2);
    // Position 11 lies inside span 5.
    std::vector<int> columns;
    // Position 11 is 5 * 2 + 1, the middle of the span, where all four columns weigh in; on the
    // knot at position 10 one of them would have weight zero.
    for (int k = 0; k < mapping.GetRelationCount(ZevWeightedMapping::eDestination, 11); ++k)
        columns.push_back(mapping.GetRelation(ZevWeightedMapping::eDestination, 11, k).mIndex % 6);
    // Several rows can name the same column, so repeats are dropped before the comparison. Sorting
    // turns the window 5, 0, 1, 2 into 0, 1, 2, 5.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 5}));
}

TEST(SurfaceEvaluatorTest, NurbsZeroRationalSumFails)
{
    NurbsSetup setup;
    setup.uKnots = kBezierKnots;
    setup.vKnots = kBezierKnots;
    // Filled in here so that Build does not supply ones; with zero weights the rational
    // denominator is 0 at every sample.
    setup.weights.assign(16, 0.0);
    setup.Build(4, 4, 4, 2, 2);
    EXPECT_EQ(RunEvaluator(*setup.evaluator).result, -1);
}
