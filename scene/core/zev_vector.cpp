/*
 * Implements arithmetic, comparison, length and clean-up for vectors of two and four doubles, plus
 * Euler angles derived from rotations. The arithmetic operators work on every component, and the
 * compound forms go through the binary ones. In ZevVector4 the comparison, products, length,
 * normalization and clean-up use x, y and z only, so w can differ or hold a non-finite value
 * without these noticing. The angle functions build a quaternion or take one, load it into a
 * ZevAffineMatrix and read the angles back from there.
 */
#include "scene/core/zev_vector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"

namespace {

// Compares bytes, so -0.0 does not count as zero because its sign bit is set. count must stay
// within 0 to 4, the size of kZeros; the callers clamp it. A count of 0 gives true.
bool AllBitsZero(const double* values, int count)
{
    static const double kZeros[4] = {};
    return std::memcmp(values, kZeros, sizeof(double) * count) == 0;
}

} // namespace

// ---- ZevVector2 ----

void ZevVector2::Set(double x, double y)
{
    mData[0] = x;
    mData[1] = y;
}

ZevVector2 ZevVector2::operator+(double v) const { return ZevVector2(mData[0] + v, mData[1] + v); }
ZevVector2 ZevVector2::operator-(double v) const { return ZevVector2(mData[0] - v, mData[1] - v); }
ZevVector2 ZevVector2::operator*(double v) const { return ZevVector2(mData[0] * v, mData[1] * v); }
// A zero divisor is not checked: with IEEE doubles it gives infinities or NaN, which
// FixIncorrectValue can turn into 0 afterwards.
ZevVector2 ZevVector2::operator/(double v) const { return ZevVector2(mData[0] / v, mData[1] / v); }
ZevVector2& ZevVector2::operator+=(double v) { return *this = *this + v; }
ZevVector2& ZevVector2::operator-=(double v) { return *this = *this - v; }
ZevVector2& ZevVector2::operator*=(double v) { return *this = *this * v; }
ZevVector2& ZevVector2::operator/=(double v) { return *this = *this / v; }

ZevVector2 ZevVector2::operator+(const ZevVector2& o) const { return ZevVector2(mData[0] + o[0], mData[1] + o[1]); }
ZevVector2 ZevVector2::operator-(const ZevVector2& o) const { return ZevVector2(mData[0] - o[0], mData[1] - o[1]); }
ZevVector2 ZevVector2::operator*(const ZevVector2& o) const { return ZevVector2(mData[0] * o[0], mData[1] * o[1]); }
ZevVector2 ZevVector2::operator/(const ZevVector2& o) const { return ZevVector2(mData[0] / o[0], mData[1] / o[1]); }
// The binary operator finishes its result before the assignment, so the operand may be the vector
// itself: (2, 4) divided in place by itself reads both old components and gives (1, 1).
ZevVector2& ZevVector2::operator+=(const ZevVector2& o) { return *this = *this + o; }
ZevVector2& ZevVector2::operator-=(const ZevVector2& o) { return *this = *this - o; }
ZevVector2& ZevVector2::operator*=(const ZevVector2& o) { return *this = *this * o; }
ZevVector2& ZevVector2::operator/=(const ZevVector2& o) { return *this = *this / o; }

ZevVector2 ZevVector2::operator-() const { return ZevVector2(-mData[0], -mData[1]); }

// Numeric comparison, so 0.0 equals -0.0 here although IsZero tells them apart.
bool ZevVector2::operator==(const ZevVector2& o) const { return mData[0] == o[0] && mData[1] == o[1]; }
bool ZevVector2::operator!=(const ZevVector2& o) const { return !(*this == o); }

double ZevVector2::DotProduct(const ZevVector2& o) const { return mData[0] * o[0] + mData[1] * o[1]; }
double ZevVector2::SquareLength() const { return DotProduct(*this); }
double ZevVector2::Length() const { return std::sqrt(SquareLength()); }
double ZevVector2::Distance(const ZevVector2& o) const { return (*this - o).Length(); }

double ZevVector2::Normalize()
{
    // For (3, 4) the length is 5, the vector becomes (0.6, 0.8) and 5 is returned. The zero test
    // avoids 0/0; a NaN length is not equal to 0, so it is divided by and spreads to both
    // components.
    const double length = Length();
    if (length == 0.0) {
        mData[0] = mData[1] = 0.0;
        return 0.0;
    }
    mData[0] /= length;
    mData[1] /= length;
    return length;
}

// The clamp keeps the byte comparison inside the two stored components; a count of 0 or less
// compares nothing and gives true.
bool ZevVector2::IsZero(int count) const { return AllBitsZero(mData, std::clamp(count, 0, 2)); }

void ZevVector2::FixIncorrectValue()
{
    for (double& value : mData) {
        if (!std::isfinite(value))
            value = 0.0;
    }
}

// ---- ZevVector4 ----

ZevVector4::ZevVector4(const ZevDouble4& v) : mData{v[0], v[1], v[2], v[3]} {}

// A three-component value gets w = 1, whereas the constructor from separate numbers and Set
// default w to 0. The assignment from ZevDouble3 below keeps to the same rule.
ZevVector4::ZevVector4(const ZevDouble3& v) : mData{v[0], v[1], v[2], 1.0} {}

ZevVector4& ZevVector4::operator=(const ZevDouble4& v)
{
    Set(v[0], v[1], v[2], v[3]);
    return *this;
}

ZevVector4& ZevVector4::operator=(const ZevDouble3& v)
{
    Set(v[0], v[1], v[2], 1.0);
    return *this;
}

void ZevVector4::Set(double x, double y, double z, double w)
{
    mData[0] = x;
    mData[1] = y;
    mData[2] = z;
    mData[3] = w;
}

// The scalar is applied to w as well: (1, 2, 3, 1) + 1 gives (2, 3, 4, 2).
ZevVector4 ZevVector4::operator+(double v) const
{
    return ZevVector4(mData[0] + v, mData[1] + v, mData[2] + v, mData[3] + v);
}
ZevVector4 ZevVector4::operator-(double v) const
{
    return ZevVector4(mData[0] - v, mData[1] - v, mData[2] - v, mData[3] - v);
}
ZevVector4 ZevVector4::operator*(double v) const
{
    return ZevVector4(mData[0] * v, mData[1] * v, mData[2] * v, mData[3] * v);
}
ZevVector4 ZevVector4::operator/(double v) const
{
    return ZevVector4(mData[0] / v, mData[1] / v, mData[2] / v, mData[3] / v);
}
ZevVector4& ZevVector4::operator+=(double v) { return *this = *this + v; }
ZevVector4& ZevVector4::operator-=(double v) { return *this = *this - v; }
ZevVector4& ZevVector4::operator*=(double v) { return *this = *this * v; }
ZevVector4& ZevVector4::operator/=(double v) { return *this = *this / v; }

// w takes part too, so adding two vectors with w = 1 gives w = 2 and subtracting them gives w = 0.
ZevVector4 ZevVector4::operator+(const ZevVector4& o) const
{
    return ZevVector4(mData[0] + o[0], mData[1] + o[1], mData[2] + o[2], mData[3] + o[3]);
}
ZevVector4 ZevVector4::operator-(const ZevVector4& o) const
{
    return ZevVector4(mData[0] - o[0], mData[1] - o[1], mData[2] - o[2], mData[3] - o[3]);
}
ZevVector4 ZevVector4::operator*(const ZevVector4& o) const
{
    return ZevVector4(mData[0] * o[0], mData[1] * o[1], mData[2] * o[2], mData[3] * o[3]);
}
ZevVector4 ZevVector4::operator/(const ZevVector4& o) const
{
    return ZevVector4(mData[0] / o[0], mData[1] / o[1], mData[2] / o[2], mData[3] / o[3]);
}
ZevVector4& ZevVector4::operator+=(const ZevVector4& o) { return *this = *this + o; }
ZevVector4& ZevVector4::operator-=(const ZevVector4& o) { return *this = *this - o; }
ZevVector4& ZevVector4::operator*=(const ZevVector4& o) { return *this = *this * o; }
ZevVector4& ZevVector4::operator/=(const ZevVector4& o) { return *this = *this / o; }

ZevVector4 ZevVector4::operator-() const { return ZevVector4(-mData[0], -mData[1], -mData[2], -mData[3]); }

// Equality within a tolerance is not transitive: x values 0, 0.8e-6 and 1.6e-6 are equal pairwise
// to their neighbour, but the first and last are not. It therefore cannot serve as a key
// comparison in sorted or hashed containers.
bool ZevVector4::operator==(const ZevVector4& o) const { return Compare(o, 1e-6) == 0; }
bool ZevVector4::operator!=(const ZevVector4& o) const { return !(*this == o); }

int ZevVector4::Compare(const ZevVector4& o, double threshold) const
{
    // Byte comparison tells -0.0 from 0.0, and the sign of the result follows the byte order in
    // memory, not the numeric order. Use the result as equal or different, not for sorting by
    // value.
    if (threshold == 0.0)
        return std::memcmp(mData, o.mData, sizeof(double) * 3);
    // Infinities of the same sign also count as equal, since their difference is NaN. This branch
    // returns 0 or 1 and gives no ordering.
    for (int i = 0; i < 3; ++i) {
        // Written so that a NaN difference is not "greater" and counts as equal.
        if (std::fabs(mData[i] - o[i]) > threshold)
            return 1;
    }
    return 0;
}

double ZevVector4::DotProduct(const ZevVector4& o) const
{
    return mData[0] * o[0] + mData[1] * o[1] + mData[2] * o[2];
}

// Right-handed order: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1). The w of 1 does not affect a later
// Length or DotProduct, which skip it.
ZevVector4 ZevVector4::CrossProduct(const ZevVector4& o) const
{
    return ZevVector4(mData[1] * o[2] - mData[2] * o[1], mData[2] * o[0] - mData[0] * o[2],
                      mData[0] * o[1] - mData[1] * o[0], 1.0);
}

double ZevVector4::SquareLength() const { return DotProduct(*this); }
double ZevVector4::Length() const { return std::sqrt(SquareLength()); }

double ZevVector4::Distance(const ZevVector4& o) const
{
    return ZevVector4(mData[0] - o[0], mData[1] - o[1], mData[2] - o[2]).Length();
}

void ZevVector4::Normalize()
{
    // The length is taken once before the loop, because each step overwrites a component it was
    // computed from.
    const double length = Length();
    for (int i = 0; i < 3; ++i)
        mData[i] = length == 0.0 ? 0.0 : mData[i] / length;
}

bool ZevVector4::IsZero(int count) const { return AllBitsZero(mData, std::clamp(count, 0, 4)); }

void ZevVector4::FixIncorrectValue()
{
    for (int i = 0; i < 3; ++i) {
        // NaN fails both range comparisons, so it needs its own test; the other two catch the
        // infinities.
        if (std::isnan(mData[i]) || mData[i] > DBL_MAX || mData[i] < -DBL_MAX)
            mData[i] = 0.0;
    }
}

void ZevVector4::SetEulerXYZFromQuaternion(const ZevQuaternion& rotation)
{
    // The matrix serves as the go-between: it takes the rotation from the quaternion and hands it
    // back as angles.
    ZevAffineMatrix matrix;
    matrix.SetQuaternionOnly(rotation);
    const ZevVector4 angles = matrix.GetRotationOnly();
    Set(angles[0], angles[1], angles[2], 0.0);
}

// Works on unit directions from a to b and from a to c, and treats nearly equal and nearly
// opposite ones apart from the general case. The inputs are fully read before out is written, so
// out may be the same object as a, b or c.
bool ZevVector4::AlignmentAngles(const ZevVector4& a, const ZevVector4& b, const ZevVector4& c, ZevVector4& out)
{
    constexpr double kTolerance = 0.001;
    ZevVector4 from(b[0] - a[0], b[1] - a[1], b[2] - a[2], 0.0);
    ZevVector4 to(c[0] - a[0], c[1] - a[1], c[2] - a[2], 0.0);
    from.Normalize();
    to.Normalize();

    const auto exceeds = [](const ZevVector4& v) {
        return std::fabs(v[0]) > kTolerance || std::fabs(v[1]) > kTolerance || std::fabs(v[2]) > kTolerance;
    };

    // A difference of at most 0.001 in each component counts as the same direction and gives zero
    // angles, as it does when b and c both coincide with a. out[3] is passed back in because Set
    // would otherwise reset w to 0.
    if (!exceeds(from - to)) {
        out.Set(0.0, 0.0, 0.0, out[3]);
    } else if (exceeds(from + to)) {
        const ZevVector4 axis = from.CrossProduct(to);
        // For unit directions at angle t the cross product has length sin t and the scalar part is
        // 1 + cos t; their ratio is tan(t/2), the half angle a quaternion holds. Turning x into y
        // gives axis (0, 0, 1) and scalar 1, so 90 degrees about z. For opposite directions both
        // parts vanish and no axis is left, hence the separate branch.
        const ZevQuaternion turn(axis[0], axis[1], axis[2], from.DotProduct(to) + from.Length() * to.Length());
        ZevAffineMatrix matrix;
        matrix.SetQuaternion(turn);
        const ZevVector4 angles = matrix.GetRotation();
        out.Set(angles[0], angles[1], angles[2], out[3]);
    } else {
        // Opposite directions: any half turn will do.
        out.Set(180.0, 0.0, 0.0, out[3]);
    }
    return true;
}
