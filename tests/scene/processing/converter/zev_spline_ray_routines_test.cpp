// B-spline bases and their surface tensor, patch knot vectors, and the
// line-triangle test.

#include "scene/processing/converter/zev_ray_routines.h"
#include "scene/processing/converter/zev_spline_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Checks the spline and ray helpers against small inputs whose answers can be worked out by hand.
// The basis tests feed the surface tensor tests, since one weight is the product of a u basis and
// a v basis. Outputs are preset where an untouched buffer is itself a result to check.
TEST(SplineRoutines, BasisOfOneSpanFromTheLastToTheFirst)
{
    const double linear[4] = {0, 0, 1, 1};
    double out[2] = {};
    // Out comes back in reverse: at 0.25 the falling basis is 0.75 and the rising one 0.25, and
    // the rising one, which belongs to the last point, lands in out[0].
    EvaluateBSplineBasis(0.25, 1, linear, 2, out);
    EXPECT_DOUBLE_EQ(out[0], 0.25);
    EXPECT_DOUBLE_EQ(out[1], 0.75);

    // Cubic Bezier bases at 0.5: 1/8, 3/8, 3/8, 1/8; they sum to one.
    const double cubic[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    double bases[4] = {};
    // These values are symmetric, so this case checks the cubic recursion but cannot reveal the
    // order; the linear case above does that.
    EvaluateBSplineBasis(0.5, 3, cubic, 4, bases);
    const double expected[4] = {0.125, 0.375, 0.375, 0.125};
    for (int r = 0; r < 4; ++r)
        EXPECT_DOUBLE_EQ(bases[r], expected[r]) << r;
}

TEST(SplineRoutines, SurfaceWeightsPickTheWindowAndClampTheParameter)
{
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    double uScratch[4], vScratch[4], weights[16];
    // Starting at -1 makes a call that never writes the window fail the checks for 0.
    int column = -1, row = -1;
    const struct {
        double u;
        int weighted; // column whose weight is 1 on row 0 (v = 0)
    } cases[] = {{1.0, 3}, {0.0, 0}, {7.5, 3}, {-2.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        ComputeSurfaceBasisWeights(c.u, 0.0, 4, 4, 4, 4, knots, knots, uScratch, vScratch, weights, column, row);
        EXPECT_EQ(column, 0) << c.u;
        EXPECT_EQ(row, 0) << c.u;
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(weights[i], i == c.weighted ? 1.0 : 0.0) << "u " << c.u << ", column " << i;
        for (int w = 4; w < 16; ++w)
            EXPECT_DOUBLE_EQ(weights[w], 0.0) << "u " << c.u;
    }

    // Inside a longer vector the window moves along and the tensor sums
    // to one.
    const double uniform[9] = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    double quadratic[9];
    double u3[3], v3[3];
    // Six points of order 3 need the nine knots. 2.5 lies between knots 4 and 5, so the window
    // starts at column 4 - 2 = 2; 1.5 lies between knots 3 and 4, giving row 1.
    ComputeSurfaceBasisWeights(2.5, 1.5, 6, 6, 3, 3, uniform, uniform, u3, v3, quadratic, column, row);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 1);
    double sum = 0.0;
    for (double w : quadratic)
        sum += w;
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(SplineRoutines, PatchKnotVectorsByType)
{
    const struct {
        int type;
        int count;
        std::vector<double> knots;
    } cases[] = {
        {0, 11, {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}},
        {0, 8, {0, 0, 0, 0, 1, 1, 1, 1}},
        {0, 7, {-1, -1, -1, -1, -1, -1, -1}},
        {3, 5, {0, 1, 2, 3, 4}},
        {4, 4, {0, 0, 1, 1}},
        {4, 6, {0, 0, 1, 2, 3, 3}},
        {4, 3, {-1, -1, -1}},
        {2, 4, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        // The -1 fill shows which inputs write nothing: type 2, type 0 with 7 knots and type 4
        // with 3 knots leave it in place, while v is still filled.
        std::vector<double> u(c.count, -1.0);
        std::vector<double> v(4, -1.0);
        ComputePatchKnotVectors(u.data(), c.count, c.type, v.data(), 4, 3);
        EXPECT_EQ(u, c.knots) << "type " << c.type << ", L " << c.count;
        EXPECT_EQ(v, (std::vector<double>{0, 1, 2, 3}));
    }
}

TEST(RayRoutines, LineThroughTheCentroidAndTheMisses)
{
    const double v0[3] = {0, 0, 0}, v1[3] = {3, 0, 0}, v2[3] = {0, 3, 0};
    const double down[3] = {0, 0, -1};
    double t = 0, u = 0, v = 0;
    const double above[3] = {1, 1, 2};
    ASSERT_TRUE(IntersectRayTriangle(above, down, v0, v1, v2, t, u, v));
    EXPECT_NEAR(u, 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(v, 1.0 / 3.0, 1e-15);
    EXPECT_DOUBLE_EQ(t, 2.0);

    // Behind the origin still hits, with a negative t.
    const double below[3] = {1, 1, -2};
    ASSERT_TRUE(IntersectRayTriangle(below, down, v0, v1, v2, t, u, v));
    EXPECT_DOUBLE_EQ(t, -2.0);

    double w0 = 0, w2 = 0, w1 = 0;
    const double nearV1[3] = {2, 0.5, 1};
    // The weights come out in the order w0, w2, w1. The line meets the plane at (2, 0.5), so w1 is
    // 2/3, w2 is 0.5/3 and w0 is the remaining 1/6.
    ASSERT_TRUE(RayTriangleBarycentric(nearV1, down, v0, v1, v2, w0, w2, w1));
    EXPECT_NEAR(w1, 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(w2, 0.5 / 3.0, 1e-15);
    EXPECT_NEAR(w0, 1.0 - 2.5 / 3.0, 1e-15);

    // The misses are a line parallel to the plane, a hit at (3, 3) where x + y exceeds 3, and a
    // NaN in either the origin or the direction.
    const double parallel[3] = {1, 0, 0};
    const double outside[3] = {3, 3, 1};
    const double nan[3] = {std::nan(""), 0, 0};
    EXPECT_FALSE(IntersectRayTriangle(above, parallel, v0, v1, v2, t, u, v));
    EXPECT_FALSE(IntersectRayTriangle(outside, down, v0, v1, v2, t, u, v));
    EXPECT_FALSE(IntersectRayTriangle(nan, down, v0, v1, v2, t, u, v));
    EXPECT_FALSE(IntersectRayTriangle(above, nan, v0, v1, v2, t, u, v));
}
