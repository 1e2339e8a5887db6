// Conversions between a key's stored tangent forms: auto values blend the
// slopes to the neighbouring keys, TCB triples come from the derivatives,
// and the progressive clamp keeps the curve from overshooting.

#include "scene/animation/kfcurve.h"

#include <atomic>
#include <cmath>
#include <limits>

// One switch for the whole process and not per curve, off at start.
std::atomic<bool> KFCurveProcessFlags::tcbLeftFromRight{false};

namespace {

// Serves as the tolerance for auto values and for slopes alike.
constexpr double kZero = 1e-5;

// Blends the two neighbour slopes: 100 gives the left one, -100 the right one and 0 their mean.
// With l = 2 and r = 4, an auto value of 50 gives (150 * 2 + 50 * 4) / 200 = 2.5. Between 100 and
// 500 in size the line simply runs on beyond the slopes.
double LeftFromAuto(double a, double l, double r)
{
    if (std::fabs(a - 100.0) < kZero)
        return l;
    if (std::fabs(a + 100.0) < kZero)
        return r;
    double d = ((a + 100.0) * l + (100.0 - a) * r) / 200.0;
    if (a > 500.0) {
        // Past 500 a quadratic term makes the derivative grow faster: at 600 x is 0.2 and the term
        // is 40, at 1000 it is 1000. It starts from zero, so there is no jump at 500, and its sign
        // continues the direction of the line.
        const double x = (a - 500.0) / 500.0;
        d += (l > r ? 1000.0 : -1000.0) * x * x;
    } else if (a < -500.0) {
        const double x = (a + 500.0) / 500.0;
        d += (l > r ? -1000.0 : 1000.0) * x * x;
    }
    return d;
}

// Exactly equal slopes count as rising. For auto values above 500 the right side then overshoots
// upwards while LeftFromAuto goes downwards.
bool RightRises(double l, double r) { return std::fabs(l - r) < kZero ? l <= r : l < r; }

// Mirror of LeftFromAuto, with 100 giving the right slope. For l = 2 and r = 4, an auto value of
// 50 gives (50 * 2 + 150 * 4) / 200 = 3.5.
double RightFromAuto(double a, double l, double r)
{
    if (std::fabs(a - 100.0) < kZero)
        return r;
    if (std::fabs(a + 100.0) < kZero)
        return l;
    double d = ((100.0 - a) * l + (a + 100.0) * r) / 200.0;
    if (a > 500.0) {
        const double x = (a - 500.0) / 500.0;
        d += (RightRises(l, r) ? 1000.0 : -1000.0) * x * x;
    } else if (a < -500.0) {
        const double x = (a + 500.0) / 500.0;
        d += (RightRises(l, r) ? -1000.0 : 1000.0) * x * x;
    }
    return d;
}

double ZeroIfTiny(double v) { return std::fabs(v) < kZero ? 0.0 : v; }

// Root of s x^2 + b x + c = 0; the larger one or the smaller one.
double QuadraticRoot(double s, double b, double c, bool larger)
{
    // Without a quadratic term the equation is linear, and with b zero as well the result is 0
    // rather than a division by zero.
    if (s == 0.0)
        return b != 0.0 ? -c / b : 0.0;
    double disc = b * b - 4.0 * s * c;
    // A negative discriminant is treated as zero, which yields the vertex of the parabola in place
    // of a NaN.
    if (disc < 0.0)
        disc = 0.0;
    const double root = std::sqrt(disc);
    const double x1 = (-b - root) / (2.0 * s);
    const double x2 = (-b + root) / (2.0 * s);
    return larger ? std::fmax(x1, x2) : std::fmin(x1, x2);
}

// Inverse of a forward conversion f, whose blend changes by slope per unit of auto value.
template <typename Forward>
double AutoFromDerivative(double derivative, double l, double r, bool left, Forward forward)
{
    const double slope = left ? (l - r) / 200.0 : (r - l) / 200.0;
    const double d = ZeroIfTiny(derivative);
    // Between -500 and 500 the forward conversion is a straight line, so its values at the two
    // ends tell whether the linear inverse applies.
    const double at500 = ZeroIfTiny(forward(500.0, l, r));
    const double atMinus500 = ZeroIfTiny(forward(-500.0, l, r));
    const double low = std::fmin(at500, atMinus500);
    const double high = std::fmax(at500, atMinus500);
    if (d >= low && d <= high) {
        // With equal slopes every auto value in this range gives the same derivative, so the
        // neutral 0 is chosen.
        if (std::fabs(l - r) < kZero)
            return 0.0;
        // Undoes the blend. For the left side with l = 2, r = 4 and d = 2.5 this is (500 - 200 -
        // 400) / (2 - 4) = 50, the value LeftFromAuto started from.
        return left ? (200.0 * d - 100.0 * l - 100.0 * r) / (l - r) : (200.0 * d - 100.0 * l - 100.0 * r) / (r - l);
    }
    // The side of the value at 500 (or, with equal slopes, the overshoot's own sign).
    const double upperSign = forward(600.0, l, r) - forward(500.0, l, r);
    const bool upper = at500 != atMinus500 ? (d - at500) * (at500 - atMinus500) > 0.0 : (d - at500) * upperSign > 0.0;
    if (upper) {
        // Subtracting the straight line's value at 1000 leaves the pure overshoot, which is the
        // factor of x squared. The larger root is wanted because x is positive above 500. For l =
        // 2, r = 4 and d = -3 on the left side, s is -1000, x about 0.029 and the auto value about
        // 514.6.
        const double s = forward(1000.0, l, r) - (forward(500.0, l, r) + slope * 500.0);
        const double x = QuadraticRoot(s, slope * 500.0, forward(500.0, l, r) - d, true);
        return 500.0 + 500.0 * x;
    }
    const double s = forward(-1000.0, l, r) - (forward(-500.0, l, r) - slope * 500.0);
    // Below -500 x is negative, hence the smaller root.
    const double x = QuadraticRoot(s, slope * 500.0, forward(-500.0, l, r) - d, false);
    return -500.0 + 500.0 * x;
}

} // namespace

// Relaxed order is enough because no other data is published through this flag.
void KFCurveSetTCBLeftFromRight(bool on) { KFCurveProcessFlags::tcbLeftFromRight.store(on, std::memory_order_relaxed); }

double KFCurve::RightSlope(int index) const
{
    if (mKeyCount < 2)
        return 0.0;
    // The last key borrows the slope on its left, just as LeftSlope borrows the right one at key
    // 0. The two cannot call each other forever, since with two or more keys no key is both first
    // and last.
    if (index >= mKeyCount - 1)
        return LeftSlope(index);
    const double seconds = SecondsBetween(index, index + 1);
    // Two keys at the same time give slope 0 in place of a division by zero.
    return seconds != 0.0 ? (static_cast<double>(Key(index + 1).value) - Key(index).value) / seconds : 0.0;
}

double KFCurve::LeftSlope(int index) const
{
    if (mKeyCount < 2)
        return 0.0;
    if (index <= 0)
        return RightSlope(0);
    const double seconds = SecondsBetween(index - 1, index);
    return seconds != 0.0 ? (static_cast<double>(Key(index).value) - Key(index - 1).value) / seconds : 0.0;
}

double KFCurve::ChordSlope(int index) const
{
    if (index <= 0)
        return RightSlope(0);
    if (index >= mKeyCount - 1)
        return LeftSlope(index);
    // The key's own value plays no part: values 0, 5 and 4 at 0, 1 and 2 seconds give a slope of 2
    // at the middle key.
    const double seconds = SecondsBetween(index - 1, index + 1);
    return seconds != 0.0 ? (static_cast<double>(Key(index + 1).value) - Key(index - 1).value) / seconds : 0.0;
}

void KFCurve::GetNeighbourSlopes(double& left, double& right, const KFCurve& curve, int index)
{
    left = 0.0;
    right = 0.0;
    if (!curve.IsKeyIndex(index))
        return;
    left = curve.LeftSlope(index);
    right = curve.RightSlope(index);
}

void KFCurve::LeftAutoToDerivative(double& derivative, double autoValue, const KFCurve& curve, int index)
{
    double l, r;
    GetNeighbourSlopes(l, r, curve, index);
    // The index test cannot be left to the zero slopes, because the overshoot does not depend on
    // their size: with both slopes 0 an auto value of 600 would still give -40.
    derivative = curve.IsKeyIndex(index) ? LeftFromAuto(autoValue, l, r) : 0.0;
}

void KFCurve::RightAutoToDerivative(double& derivative, double autoValue, const KFCurve& curve, int index)
{
    double l, r;
    GetNeighbourSlopes(l, r, curve, index);
    derivative = curve.IsKeyIndex(index) ? RightFromAuto(autoValue, l, r) : 0.0;
}

void KFCurve::LeftDerivativeToAuto(double& autoValue, double derivative, const KFCurve& curve, int index)
{
    double l, r;
    GetNeighbourSlopes(l, r, curve, index);
    autoValue = curve.IsKeyIndex(index) ? AutoFromDerivative(derivative, l, r, true, LeftFromAuto) : 0.0;
}

void KFCurve::RightDerivativeToAuto(double& autoValue, double derivative, const KFCurve& curve, int index)
{
    double l, r;
    GetNeighbourSlopes(l, r, curve, index);
    autoValue = curve.IsKeyIndex(index) ? AutoFromDerivative(derivative, l, r, false, RightFromAuto) : 0.0;
}

void KFCurve::GetProgressiveClampSlope(double& slope, double& slopeCopy, const KFCurve& curve, int index)
{
    slope = 0.0;
    slopeCopy = 0.0;
    if (!curve.IsKeyIndex(index) || index == 0 || index == curve.mKeyCount - 1)
        return;
    const double before = curve.SecondsBetween(index - 1, index);
    const double after = curve.SecondsBetween(index, index + 1);
    const double across = curve.SecondsBetween(index - 1, index + 1);
    if (before == 0.0 || after == 0.0 || across == 0.0)
        return;
    const double v0 = curve.Key(index - 1).value;
    const double v1 = curve.Key(index).value;
    const double v2 = curve.Key(index + 1).value;
    // Three times the slope of a segment is the steepest the tangent may become there.
    const double l = 3.0 * (v1 - v0) / before;
    const double r = 3.0 * (v2 - v1) / after;
    const double c = (v2 - v0) / across;
    const bool positive = c >= 0.0;
    // Signs that disagree mean the key is a peak or a dip, and the clamp leaves the tangent flat.
    if ((l >= 0.0) != positive || (r >= 0.0) != positive)
        return;
    // Takes whichever of the three is nearest to zero. Values 0, 1 and 10 at one-second steps give
    // l = 3, r = 27 and c = 5, so the slope is 3.
    slope = positive ? std::fmin(c, std::fmin(l, r)) : std::fmax(c, std::fmax(l, r));
    slopeCopy = slope;
}

void KFCurve::AutosFromDerivatives(double& leftAuto, double& rightAuto, const KFCurve& curve, int index,
                                   double leftDerivative, double rightDerivative)
{
    LeftDerivativeToAuto(leftAuto, ZeroIfTiny(leftDerivative), curve, index);
    RightDerivativeToAuto(rightAuto, ZeroIfTiny(rightDerivative), curve, index);
}

void KFCurve::DerivativesFromAutos(double& leftDerivative, double& rightDerivative, const KFCurve& curve, int index,
                                   double leftAuto, double rightAuto)
{
    LeftAutoToDerivative(leftDerivative, leftAuto, curve, index);
    RightAutoToDerivative(rightDerivative, rightAuto, curve, index);
}

double KFCurve::LeftAutoToDerivative(double autoValue, double leftSlope, double rightSlope)
{
    return LeftFromAuto(autoValue, leftSlope, rightSlope);
}

double KFCurve::RightAutoToDerivative(double autoValue, double leftSlope, double rightSlope)
{
    return RightFromAuto(autoValue, leftSlope, rightSlope);
}

double KFCurve::LeftDerivativeToAuto(double derivative, double leftSlope, double rightSlope)
{
    return AutoFromDerivative(derivative, leftSlope, rightSlope, true, LeftFromAuto);
}

double KFCurve::RightDerivativeToAuto(double derivative, double leftSlope, double rightSlope)
{
    return AutoFromDerivative(derivative, leftSlope, rightSlope, false, RightFromAuto);
}

void KFCurve::TCBFromDerivatives(double& tension, double& continuity, double& bias, double leftDerivative,
                                 double rightDerivative, const KFCurve& curve, int index)
{
    continuity = 0.0;
    bias = 0.0;
    if (!curve.IsKeyIndex(index)) {
        tension = 0.0;
        return;
    }
    double l = leftDerivative;
    double r = rightDerivative;
    double d = 0.0;
    double e = 0.0;
    GetNeighbourSlopes(d, e, curve, index);
    // An end key has one neighbour slope. Its derivative is halved because the forward formulas
    // for end keys leave out the division by 2 that inner keys have.
    if (index == 0) {
        r *= 0.5;
        l = 0.0;
        d = 0.0;
    } else if (index == curve.mKeyCount - 1) {
        r = 0.0;
        l *= 0.5;
        e = 0.0;
    }
    if (std::fabs(e - d) < std::numeric_limits<double>::epsilon()) {
        if (std::fabs(r - l) < std::numeric_limits<double>::epsilon()) {
            tension = 0.0;
            return;
        }
        continuity = (l + r) / (r - l);
        bias = 1.0;
        const double f = (e + d) * (1.0 - continuity);
        tension = f != 0.0 ? (f - l) / f : 0.0;
        return;
    }
    // The tension passed in is an input here, and one close to 1 would make the span below almost
    // zero.
    if (std::fabs(1.0 - tension) < 0.01)
        tension = 0.0;
    const double span = 1.0 - tension;
    // Adding the forward formulas for both sides cancels the continuity, which leaves the bias;
    // the right side then gives the continuity. With neighbour slopes d = 4 and e = 2, tension 0,
    // l = 3 and r = 5, the bias is (8 - 6) / 2 = 1 and the continuity (10 - 2 - 4 - 2) / 8 = 0.25.
    bias = ((l + r) / span - (e + d)) / (d - e);
    continuity = 2.0 * r / span - e - d - bias * (d - e);
    if (std::fabs(continuity) > std::numeric_limits<double>::epsilon()) {
        const double denominator = d - e + (e + d) * bias;
        continuity = denominator != 0.0 ? continuity / denominator : 0.0;
    }
}
