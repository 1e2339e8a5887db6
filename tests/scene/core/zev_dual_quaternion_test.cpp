/*
 * Checks dual quaternions against an independent 4x4 affine matrix and against hand-worked
 * numbers, then the parity helpers for Euler orders. Points from one shared table go through
 * Deform, and each result is compared with the matrix, with two separate Deform calls, or with the
 * starting point. The algebra tests use plain numbers instead of rotations, so each of the eight
 * components can be followed by hand.
 */
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_dual_quaternion.h"
#include "scene/core/zev_euler_order.h"

#include <gtest/gtest.h>

namespace {

// The w component must be exactly 1, while x, y and z may differ by the tolerance. The w of the
// expected value is not read, so a plain translation can be passed as the expected point.
void ExpectPointNear(const ZevVector4& v, const ZevVector4& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(v[0], expected[0], tolerance);
    EXPECT_NEAR(v[1], expected[1], tolerance);
    EXPECT_NEAR(v[2], expected[2], tolerance);
    EXPECT_EQ(v[3], 1.0);
}

// The origin isolates the translation, since a rotation cannot move it. The other points have
// unequal coordinates, so swapped axes or wrong signs show up.
const ZevVector4 kPoints[] = {ZevVector4(0, 0, 0), ZevVector4(1, 0, 0), ZevVector4(-2, 3.5, 1),
                              ZevVector4(0.25, -1, 4)};

TEST(ZevDualQuaternion, DefaultLeavesPointsInPlace)
{
    const ZevDualQuaternion identity;
    EXPECT_EQ(identity.GetSecondQuaternion(), ZevQuaternion()); // the dual part is (0, 0, 0, 1) too
    for (const ZevVector4& p : kPoints)
        ExpectPointNear(identity.Deform(p), p);
}

TEST(ZevDualQuaternion, DeformMatchesTheAffineTransform)
{
    struct Case {
        ZevQuaternion rotation;
        ZevVector4 translation;
    };
    const Case cases[] = {
        {ZevQuaternion(), ZevVector4(1, 2, 3)},
        {ZevQuaternion(ZevVector4(0, 0, 1), 90), ZevVector4(1, 0, 0)},
        {ZevQuaternion(ZevVector4(1, -2, 0.5), 130), ZevVector4(-4, 0.5, 2)},
    };
    for (const Case& c : cases) {
        const ZevDualQuaternion dq(c.rotation, c.translation);
        // Unit scale reduces the matrix to rotation followed by translation, the same motion the
        // dual quaternion holds.
        const ZevAffineMatrix matrix(c.translation, c.rotation, ZevVector4(1, 1, 1));
        for (const ZevVector4& p : kPoints)
            ExpectPointNear(dq.Deform(p), matrix.TransformPoint(ZevVector4(p[0], p[1], p[2], 1)));
        ExpectPointNear(dq.GetTranslation(), c.translation);
        EXPECT_EQ(dq.GetRotation(), c.rotation);
    }
    // The worked example: the origin moved by (1, 2, 3).
    ExpectPointNear(ZevDualQuaternion(ZevQuaternion(), ZevVector4(1, 2, 3)).Deform(ZevVector4(0, 0, 0)),
                    ZevVector4(1, 2, 3));
    // A quarter turn about Z, then one step along X.
    ExpectPointNear(ZevDualQuaternion(ZevQuaternion(ZevVector4(0, 0, 1), 90), ZevVector4(1, 0, 0))
                        .Deform(ZevVector4(1, 0, 0)),
                    ZevVector4(1, 1, 0));
}

TEST(ZevDualQuaternion, ProductChainsAndInverseUndoes)
{
    const ZevDualQuaternion first(ZevQuaternion(ZevVector4(0, 1, 0), 40), ZevVector4(1, 2, 3));
    const ZevDualQuaternion second(ZevQuaternion(ZevVector4(1, 1, 0), -70), ZevVector4(-3, 0, 0.5));
    // The argument of Product acts first, as with matrices applied to column vectors. Swapping the
    // operands would give another motion, because these two rotations have different axes.
    const ZevDualQuaternion chained = second.Product(first); // first, then second
    ZevDualQuaternion inverse(chained);
    inverse.Inverse();
    for (const ZevVector4& p : kPoints) {
        ExpectPointNear(chained.Deform(p), second.Deform(first.Deform(p)));
        ExpectPointNear(inverse.Deform(chained.Deform(p)), p);
    }
    const ZevDualQuaternion product = chained.Product(inverse);
    // The identity is spelled out with a dual part of all zeros, because a default-constructed
    // value carries (0, 0, 0, 1) there.
    EXPECT_EQ(product, ZevDualQuaternion(0, 0, 0, 1, 0, 0, 0, 0));
}

TEST(ZevDualQuaternion, NormalizeAndDegenerateValues)
{
    const ZevDualQuaternion unit(ZevQuaternion(ZevVector4(0, 0, 1), 30), ZevVector4(2, 0, 0));
    // The scalar multiplies all eight components, so the real part has length 4. Normalize must
    // divide both parts by that length; dividing only the real part would leave the translation
    // wrong.
    ZevDualQuaternion scaled = unit * 4.0;
    scaled.Normalize();
    EXPECT_EQ(scaled, unit);

    // A zero real part has no rotation to normalize or invert: left alone.
    const ZevDualQuaternion degenerate(0, 0, 0, 0, 1, 2, 3, 4);
    ZevDualQuaternion copy(degenerate);
    copy.Normalize();
    EXPECT_EQ(copy, degenerate);
    copy.Inverse();
    EXPECT_EQ(copy, degenerate);
}

TEST(ZevDualQuaternion, ConjugatesAndPartwiseArithmetic)
{
    const ZevDualQuaternion d(1, 2, 3, 4, 5, 6, 7, 8);
    struct Case {
        void (ZevDualQuaternion::*operation)();
        ZevDualQuaternion expected;
    };
    // Conjugate negates x, y and z in both parts, and Dual negates the whole second part.
    // DualConjugate does both, so -5, -6, -7, 8 turns into 5, 6, 7, -8.
    const Case cases[] = {
        {&ZevDualQuaternion::Conjugate, ZevDualQuaternion(-1, -2, -3, 4, -5, -6, -7, 8)},
        {&ZevDualQuaternion::Dual, ZevDualQuaternion(1, 2, 3, 4, -5, -6, -7, -8)},
        {&ZevDualQuaternion::DualConjugate, ZevDualQuaternion(-1, -2, -3, 4, 5, 6, 7, -8)},
    };
    for (const Case& c : cases) {
        ZevDualQuaternion copy(d);
        (copy.*c.operation)();
        EXPECT_EQ(copy, c.expected);
    }
    // An added scalar reaches only the w of each part: 4 becomes 5 and 8 becomes 9.
    EXPECT_EQ(d + 1.0, ZevDualQuaternion(1, 2, 3, 5, 5, 6, 7, 9));
    EXPECT_EQ(d * 0.5, ZevDualQuaternion(0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4));
    EXPECT_EQ(d - d, ZevDualQuaternion(0, 0, 0, 0, 0, 0, 0, 0));
    // Part-wise product, unlike Product.
    const ZevDualQuaternion e(0, 0, 0, 2, 0, 0, 0, 3);
    EXPECT_EQ(d * e, ZevDualQuaternion(2, 4, 6, 8, 15, 18, 21, 24));
    // The dual part is real times dual plus dual times real: (1, 2, 3, 4) * 3 + (5, 6, 7, 8) * 2 =
    // (13, 18, 23, 28). The operator above multiplies dual by dual instead, giving (15, 18, 21,
    // 24).
    EXPECT_EQ(d.Product(e), ZevDualQuaternion(2, 4, 6, 8, 13, 18, 23, 28));
}

TEST(ZevEulerOrder, ParityAndRepetition)
{
    // Parity is 1 when the order is an odd number of swaps away from XYZ. XZY needs one swap,
    // while YZX needs two and so gives 0.
    const int parity[] = {0, 1, 0, 1, 0, 1}; // XYZ, XZY, YZX, YXZ, ZXY, ZYX
    for (int order = 0; order < 6; ++order) {
        EXPECT_EQ(ZevEulerOrderParity(order), parity[order]) << order;
        EXPECT_EQ(ZevEulerOrderRepeats(order), 0) << order;
    }
    // Values outside 0 to 5 give parity 0 and are not used as an index.
    EXPECT_EQ(ZevEulerOrderParity(6), 0);
    EXPECT_EQ(ZevEulerOrderParity(-1), 0);
}

} // namespace
