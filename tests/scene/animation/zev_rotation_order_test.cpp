/*
 * Checks how ZevRotationOrder wraps angles, picks the Euler triple nearest a reference and
 * converts between angles and matrices. Cases worked by hand fix the rules, while the sweeps
 * compare the library's answers bit for bit with plain formulas written out in this file. Those
 * formulas are the standard here, so a change to the rounding or tie rule of the library has to be
 * matched in them. The random generators have fixed seeds, which lets a failing input be met again
 * on the next run with the same standard library.
 */
#include "scene/animation/zev_rotation_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

// Compares the first three components only; the fourth is not looked at. A failure is reported at
// these lines and not at the caller's.
void ExpectAngles(const ZevVector4& v, double x, double y, double z)
{
    EXPECT_NEAR(v[0], x, 1e-9);
    EXPECT_NEAR(v[1], y, 1e-9);
    EXPECT_NEAR(v[2], z, 1e-9);
}

TEST(ZevRotationOrderClosest, ClosestAngleMovesByWholeTurns)
{
    struct Case {
        double angle, reference, expected;
    };
    // A gap of exactly half a turn leaves the angle alone: 0 stays 0 for both 180 and -180, while
    // 181 is past the half and gives 360. For 725 against 0 the gap is just over two turns, so 720
    // comes off and 5 is left.
    const Case cases[] = {{10, 370, 370}, {0, 180, 0}, {0, -180, 0}, {0, 181, 360}, {10, -350, -350}, {725, 0, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(ZevRotationOrder::ClosestAngle(c.angle, c.reference), c.expected) << c.angle << " " << c.reference;
    EXPECT_EQ(ZevRotationOrder::WrapAngle360(-90), 270);
    EXPECT_EQ(ZevRotationOrder::WrapAngle360(720), 0);
}

// Angles within a turn skip the remainders: the results must be the
// remainders' own, bit for bit, at the edges and for random angles.
TEST(ZevRotationOrderClosest, WrapAngle360MatchesTheRemainderFormulaBitForBit)
{
    // The inner remainder lands between -360 and 360, the added 360 lifts negative values, and the
    // outer remainder brings the sum below 360. The addition also rounds: 1e-14 + 360 is exactly
    // 360 in a double, so the result is 0 and not 1e-14. A shortcut that returned small angles as
    // they are would fail here.
    auto general = [](double angle) { return std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0); };
    // The edges are both zeros, the doubles next to a full turn on either side, values too small
    // to survive adding 360, and infinity and NaN, for which the remainder is NaN.
    std::vector<double> angles = {0.0, -0.0, 90.0, -90.0, 270.0, 359.99999999999994, -359.99999999999994, 360.0,
                                  -360.0, 720.0, 1e-300, -1e-300, -1e-14, 1e-14, -5e-324,
                                  std::nextafter(360.0, 0.0), std::nextafter(-360.0, 0.0), 180.0, -180.0,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> turn(-360.0, 360.0);
    std::uniform_real_distribution<double> wide(-4000.0, 4000.0);
    // Tiny angles lose their low bits when 360 is added, so they get a third of the trials to
    // themselves.
    std::uniform_real_distribution<double> tiny(-1e-9, 1e-9);
    for (int i = 0; i < 100000; ++i)
        angles.push_back(i % 3 == 0 ? turn(random) : i % 3 == 1 ? wide(random) : tiny(random));
    for (double angle : angles) {
        const double fast = ZevRotationOrder::WrapAngle360(angle);
        const double expected = general(angle);
        // A NaN may carry different sign or payload bits, so it is enough here that both results
        // are NaN.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(fast)) << angle;
        } else {
            // The bytes are compared because == would take 0.0 and -0.0 as equal.
            EXPECT_EQ(0, std::memcmp(&fast, &expected, sizeof(double))) << angle << " " << fast << " " << expected;
        }
    }
}

// Angles within half a turn of the reference skip the division: the
// results must be the general rule's, bit for bit (signed zeros included).
TEST(ZevRotationOrderClosest, ClosestAngleMatchesTheWholeTurnRuleBitForBit)
{
    // Takes the whole turns towards zero and adds one more only when the rest is strictly over
    // half a turn. For 0 against 540 the gap is 1.5 turns: k is 1, the fraction is exactly 0.5,
    // and the result stays at 360.
    auto general = [](double angle, double reference) {
        const double turns = (reference - angle) / 360.0;
        double k = std::trunc(turns);
        const double fraction = turns - k;
        if (fraction > 0.5)
            k += 1.0;
        else if (fraction < -0.5)
            k -= 1.0;
        // The sum is formed even for zero turns, which settles the sign of zero: -0.0 against 0.0
        // gives -0.0 + 0.0, which is 0.0. Returning the angle untouched would give -0.0.
        return angle + 360.0 * k;
    };
    // 180.00000000000003 is the next double above 180 and already goes to 360, whereas 180 itself
    // stays at 0. The pairs with 5e-324 use the smallest double there is.
    std::vector<std::pair<double, double>> pairs = {
        {0.0, 0.0},   {-0.0, 0.0},  {0.0, -0.0},   {-0.0, -0.0},  {10.0, 190.0},  {190.0, 10.0},
        {0.0, 180.0}, {0.0, -180.0}, {0.0, 180.00000000000003}, {0.0, -180.00000000000003},
        {5e-324, -5e-324}, {-5e-324, 5e-324}, {1e-300, 0.0}, {725.0, 0.0}, {0.0, 540.0}, {90.0, -90.0}};
    std::mt19937_64 random(9);
    // A spread of 200 either way straddles the half turn, so these pairs fall on both sides of the
    // limit where the division can be skipped.
    std::uniform_real_distribution<double> near(-200.0, 200.0);
    std::uniform_real_distribution<double> far(-2000.0, 2000.0);
    for (int i = 0; i < 100000; ++i) {
        const double reference = far(random);
        // Odd trials place the angle around the reference; even ones draw it independently, which
        // may put it many turns away.
        pairs.push_back({i % 2 ? reference + near(random) : far(random), reference});
    }
    for (const auto& [angle, reference] : pairs) {
        const double fast = ZevRotationOrder::ClosestAngle(angle, reference);
        const double expected = general(angle, reference);
        EXPECT_EQ(0, std::memcmp(&fast, &expected, sizeof(double))) << angle << " " << reference;
    }
}

// V2VRef returns true when it takes the alternative triple, which adds 180 to the first and last
// angles and replaces the middle one by 180 minus itself. From (0, 0, 0) that is (180, 180, 180),
// right on the first reference. In the second case whole turns alone reach the reference, so it
// returns false.
TEST(ZevRotationOrderClosest, V2VRefPicksTheTripleNearestTheReference)
{
    const ZevRotationOrder order(0);
    ZevVector4 out;
    EXPECT_TRUE(order.V2VRef(out, ZevVector4(0, 0, 0), ZevVector4(180, 180, 180)));
    ExpectAngles(out, 180, 180, 180);
    EXPECT_FALSE(order.V2VRef(out, ZevVector4(10, 20, 30), ZevVector4(370, 20, -330)));
    ExpectAngles(out, 370, 20, -330);

    // Both triples name the same rotation in every Euler order.
    for (int value = 0; value <= 5; ++value) {
        const ZevRotationOrder o(value);
        ZevAffineMatrix a, b;
        o.V2M(a, ZevVector4(10, 20, 30));
        // The reference is exactly the alternative of (10, 20, 30) when Y is the middle axis: 10 +
        // 180, 180 - 20, 30 + 180. With another middle axis the chosen triple differs from the
        // reference, so the matrices are compared and not the angles.
        o.V2VRef(out, ZevVector4(10, 20, 30), ZevVector4(190, 160, 210));
        o.V2M(b, out);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(a[r][c], b[r][c], 1e-9) << "order " << value;
    }

    // The spheric order has no such alternative: the angles come back as given and the answer is
    // false, although the reference is the one that made the XYZ order switch.
    ZevRotationOrder spheric(ZevRotationOrder::kSphericXYZ);
    EXPECT_FALSE(spheric.V2VRef(out, ZevVector4(1, 2, 3), ZevVector4(180, 180, 180)));
    ExpectAngles(out, 1, 2, 3);
}

// With the middle angle at 90 the rotation depends only on the difference of the outer angles.
// Moving both by the same amount therefore keeps the rotation: the difference is 0 before and
// after, and the gap to the reference is shared between them.
TEST(ZevRotationOrderClosest, GimbalSharesTheWayBetweenFirstAndLastAxes)
{
    ZevVector4 out;
    ZevRotationOrder::ClosestEulerTripleXYZ(out, ZevVector4(0, 90, 0), ZevVector4(10, 90, 30));
    // d = ((30 - 0) + (10 - 0)) / 2 added to both.
    ExpectAngles(out, 20, 90, 20);
}

TEST(ZevRotationOrderClosest, OffsetsAddUpToTheChosenTriple)
{
    const ZevRotationOrder order(0);
    const ZevVector4 angles(10, 20, 30);
    // The first reference is reached by whole turns, the second by the alternative triple, so both
    // forms of the offsets are checked.
    for (const ZevVector4& reference : {ZevVector4(370, 20, -330), ZevVector4(190, 160, 210)}) {
        ZevVector4 chosen, offsets;
        const bool alternative = order.V2VRef(chosen, angles, reference);
        EXPECT_EQ(order.V2VRefOffset(offsets, angles, reference), alternative);
        // In the alternative triple the middle angle changes sign, so its offset is added to the
        // negated angle. For y = 20 and a chosen 160 the offset is 180, and 180 - 20 gives 160.
        const double y = alternative ? offsets[1] - angles[1] : angles[1] + offsets[1];
        ExpectAngles(ZevVector4(angles[0] + offsets[0], y, angles[2] + offsets[2]), chosen[0], chosen[1], chosen[2]);
    }
}

// No single axis turns X onto -X, so the conversion has to settle on one answer; this pins it to
// three half turns.
TEST(ZevRotationOrderConversions, SphericOppositeFirstAxisGivesHalfTurns)
{
    ZevAffineMatrix m;
    m[0][0] = -1;
    m[1][1] = -1;
    ZevVector4 angles;
    ZevRotationOrder(ZevRotationOrder::kSphericXYZ).M2V(angles, m);
    ExpectAngles(angles, 180, 180, 180);
}

// The numbers 99, -3 and 42 go through the three conversions one by one. The matrices must be
// equal exactly, not just closely, and the angles convert back unchanged. For 42 the answer must
// be true, which the spheric order would not give.
TEST(ZevRotationOrderConversions, OrdersOutsideTheTableActAsXYZ)
{
    const ZevVector4 angles(20, -35, 50);
    ZevAffineMatrix expected, odd;
    ZevRotationOrder(0).V2M(expected, angles);
    ZevRotationOrder(99).V2M(odd, angles);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(odd[r][c], expected[r][c]);
    ZevVector4 back;
    ZevRotationOrder(-3).M2V(back, odd);
    ExpectAngles(back, 20, -35, 50);
    ZevVector4 out;
    EXPECT_TRUE(ZevRotationOrder(42).V2VRef(out, ZevVector4(0, 0, 0), ZevVector4(180, 180, 180)));
}

TEST(ZevRotationOrderConversions, Inverse3x3RefusesSingularBlocks)
{
    // The second row is twice the first, so the determinant is 0 (1 * 4 - 2 * 2).
    ZevDouble4x4 singular;
    singular[0][0] = 1;
    singular[0][1] = 2;
    singular[1][0] = 2;
    singular[1][1] = 4;
    singular[2][2] = 1;
    ZevDouble4x4 out;
    // A marker value: on refusal the output must keep what it held, so a caller can rely on it
    // being untouched.
    out[0][0] = 7;
    EXPECT_FALSE(ZevRotationOrder::Inverse3x3(out, singular));
    EXPECT_EQ(out[0][0], 7);

    ZevAffineMatrix m;
    ZevRotationOrder(3).V2M(m, ZevVector4(15, 25, 35));
    // Doubling the first column makes the block more than a pure rotation, so its transpose would
    // no longer pass as the inverse.
    m[0][0] *= 2;
    m[1][0] *= 2;
    m[2][0] *= 2;
    ZevDouble4x4 inverse;
    ASSERT_TRUE(ZevRotationOrder::Inverse3x3(inverse, m));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += m[r][k] * inverse[k][c];
            EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12);
        }
}

} // namespace

namespace {

// Both triples measured, the nearer taken, then the gimbal share: the
// closest triple as the whole comparison gives it.
bool ClosestTripleComparingBoth(ZevVector4& out, const ZevVector4& angles, const ZevVector4& reference,
                                const int* axes)
{
    // The axes array names the component that turns first, second and last. Results go back into
    // those same components, so the output stays in x, y, z order whatever the rotation order is.
    const int i0 = axes[0], i1 = axes[1], i2 = axes[2];
    const double direct[3] = {ZevRotationOrder::ClosestAngle(angles[i0], reference[i0]),
                              ZevRotationOrder::ClosestAngle(angles[i1], reference[i1]),
                              ZevRotationOrder::ClosestAngle(angles[i2], reference[i2])};
    // The other triple for the same rotation, with each angle then brought by whole turns next to
    // its reference.
    const double other[3] = {ZevRotationOrder::ClosestAngle(angles[i0] + 180.0, reference[i0]),
                             ZevRotationOrder::ClosestAngle(180.0 - angles[i1], reference[i1]),
                             ZevRotationOrder::ClosestAngle(angles[i2] + 180.0, reference[i2])};
    auto distance = [&](const double* c) {
        const double d0 = c[0] - reference[i0], d1 = c[1] - reference[i1], d2 = c[2] - reference[i2];
        return d0 * d0 + d1 * d1 + d2 * d2;
    };
    // Written as a negation on purpose of the result: a tie takes the alternative, and so does a
    // NaN distance, for which every comparison is false. Angles of 0 against references of 90 tie,
    // at 3 * 8100 each, and give (180, 180, 180). Turning this into other <= direct would change
    // the NaN case.
    const bool alternative = !(distance(other) > distance(direct));
    const double* chosen = alternative ? other : direct;
    out[i0] = chosen[0];
    out[i1] = chosen[1];
    out[i2] = chosen[2];
    // Wrapping first lets 450 and -270 count as 90 too.
    const double middle = ZevRotationOrder::WrapAngle360(out[i1]);
    if (std::fabs(middle - 90.0) <= 1e-6) {
        // Here d is the mean of what the first and last angles still lack. Adding it to both keeps
        // their difference, and so the rotation.
        const double d = ((reference[i2] - out[i2]) + (reference[i0] - out[i0])) * 0.5;
        out[i0] += d;
        out[i2] += d;
    } else if (std::fabs(middle - 270.0) <= 1e-6) {
        // Near 270 it is the sum of the outer angles that must hold, so they move in opposite
        // directions. From (0, 270, 0) towards (10, 270, 30), d is (10 - 30) / 2 = -10, giving -10
        // and 10.
        const double d = ((reference[i0] - out[i0]) - (reference[i2] - out[i2])) * 0.5;
        out[i0] += d;
        out[i2] -= d;
    }
    return alternative;
}

} // namespace

// Triples near their reference skip measuring the alternative: over random
// triples near and far, at every size of angle and around gimbal lock, the
// answer and the angles must be those of comparing both, bit for bit.
TEST(ZevRotationOrderClosest, ClosestTripleMatchesComparingBothBitForBit)
{
    // The six ways to give the axes the first, middle and last place; the trials run through them
    // in turn.
    const int axesOfOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    std::mt19937_64 random(171);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    int nearOnes = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        // Magnitudes from a degree to beyond where adding 180 is exact.
        const double scale = std::pow(10.0, -1.0 + 22.0 * unit(random) * unit(random));
        // The scale runs from 0.1 up to 1e21, and the product of two random factors favours the
        // small end. Components reach half the scale on either side of zero.
        ZevVector4 reference((unit(random) - 0.5) * scale, (unit(random) - 0.5) * scale, (unit(random) - 0.5) * scale);
        ZevVector4 angles;
        const int kind = trial % 4;
        for (int axis = 0; axis < 3; ++axis) {
            if (kind == 0) {
                // Within about 45 degrees of the reference, up to some whole turns away.
                const double turns = std::floor(unit(random) * 5.0) - 2.0;
                // The spread is 46 degrees either way, so some angles fall just outside 45. The
                // whole turns run from -2 to 2.
                angles[axis] = reference[axis] + 360.0 * turns + (unit(random) - 0.5) * 92.0;
            } else if (kind == 1) {
                angles[axis] = reference[axis] + (unit(random) - 0.5) * 400.0;
            } else if (kind == 2) {
                angles[axis] = (unit(random) - 0.5) * scale;
            } else {
                // Round the gimbal: the middle axis near 90 or 270.
                angles[axis] = reference[axis] + (unit(random) - 0.5) * 100.0;
            }
        }
        // The angle lies up to 2e-6 from the right angle, on both sides of the 1e-6 limit used in
        // the plain comparison. When trial % 6 is 3, the axis overwritten is the middle one of its
        // row.
        if (kind == 3)
            angles[trial % 3] = (trial % 2 ? 90.0 : 270.0) + (unit(random) - 0.5) * 4e-6;
        // Infinities and NaN make the distances NaN, which tests that the choice falls the same
        // way as in the negated comparison above.
        if (trial % 997 == 0)
            angles[trial % 3] = trial % 2 ? nan : inf;
        if (trial % 991 == 0)
            reference[(trial + 1) % 3] = trial % 2 ? nan : -inf;
        const int* axes = axesOfOrders[trial % 6];
        ZevVector4 got;
        ZevVector4 expected;
        const bool gotAlternative = ZevRotationOrder::ClosestEulerTriple(got, angles, reference, axes);
        const bool expectedAlternative = ClosestTripleComparingBoth(expected, angles, reference, axes);
        // With each axis less than 45 degrees off, the alternative cannot win: the direct distance
        // is below 3 * 2025 = 6075, while the first and last angles of the alternative are each
        // more than 135 off, over 2 * 18225 = 36450 together.
        bool near = true;
        for (int axis = 0; axis < 3; ++axis)
            near = near && std::fabs(ZevRotationOrder::ClosestAngle(angles[axis], reference[axis]) - reference[axis]) < 45.0;
        nearOnes += near ? 1 : 0;
        // Asserting stops at the first mismatch and prints its trial number, which is enough to
        // find the input again.
        ASSERT_EQ(gotAlternative, expectedAlternative) << trial;
        for (int axis = 0; axis < 3; ++axis) {
            const double a = got[axis];
            const double b = expected[axis];
            ASSERT_EQ(0, std::memcmp(&a, &b, sizeof(double))) << trial << " axis " << axis << ": " << a << " vs " << b;
        }
    }
    // Guards the test itself: if the generator stopped producing triples near their reference, the
    // comparison would still pass while hardly touching that path.
    EXPECT_GT(nearOnes, 20000);
}
