// Scans and comparisons over all keys of a curve.

#include "scene/animation/kfcurve.h"
#include "scene/core/zev_status.h"

#include <cmath>

namespace {

using ScanFlag = KFCurveKeyFlag;

// Mixed answer of the latest union scan on this thread. The next scan overwrites it, so read it
// before scanning another curve.
thread_local int32_t tKeyMixedFlag = 0;

// 2^-52.
constexpr double kCurveEqualTolerance = 2.220446049250313e-16;

// The tolerance is absolute. Neighbouring floats around 1 lie at least 2^-24 apart, so for them
// this is an exact comparison.
bool Differ(double a, double b) { return std::fabs(a - b) > kCurveEqualTolerance; }

// Until some key differs, the running union equals the first key's bits, so comparing with it
// catches the first difference, and the flag then stays set: masked bits 2, 2, 4 give a union of 6
// and a mixed flag of 1. On an empty curve bits is left as the caller had it.
bool UnionOfKeyBits(uint32_t& bits, KFCurve& curve, uint32_t mask, ZevStatus* status, const char* statusArgument)
{
    const int count = curve.KeyGetCount();
    if (count == 0) {
        if (status) {
            if (statusArgument)
                status->SetCode(1, "No keys: %s", statusArgument);
            else
                status->SetCode(1, "No keys");
        }
        // Cleared here too, or the answer of an earlier scan would pass for this one's.
        tKeyMixedFlag = 0;
        return false;
    }
    bits = curve.KeyGetFlags(0) & mask;
    tKeyMixedFlag = 0;
    for (int k = 1; k < count; ++k) {
        const uint32_t own = curve.KeyGetFlags(k) & mask;
        if (own != bits)
            tKeyMixedFlag = 1;
        bits |= own;
    }
    return true;
}

} // namespace

int32_t KFCurveKeyMixedFlag::Get() { return tKeyMixedFlag; }
void KFCurveKeyMixedFlag::Set(int32_t value) { tKeyMixedFlag = value; }

bool KFCurve::GetInterpolationUnion(uint32_t& bits, KFCurve& curve, ZevStatus* status, const char* statusArgument)
{
    return UnionOfKeyBits(bits, curve, ScanFlag::InterpolationMask, status, statusArgument);
}

bool KFCurve::GetTangentModeUnion(uint32_t& bits, KFCurve& curve, ZevStatus* status, const char* statusArgument)
{
    return UnionOfKeyBits(bits, curve, ScanFlag::TangentModeMask, status, statusArgument);
}

// Tangent modes are counted for cubic keys only. A key of an unlisted kind or mode adds to no
// counter, so the sum can be less than the key count.
bool KFCurve::CountKeyKinds(const KFCurve& curve, KFCurveKeyKindCounts& counts)
{
    counts = KFCurveKeyKindCounts();
    for (int k = 0; k < curve.KeyGetCount(); ++k) {
        const uint32_t interpolation = curve.KeyGetInterpolation(k);
        if (interpolation == ScanFlag::Constant) {
            ++counts.constant;
        } else if (interpolation == ScanFlag::Linear) {
            ++counts.linear;
        } else if (interpolation == ScanFlag::Cubic) {
            switch (curve.KeyGetTangentMode(k)) {
            case ScanFlag::TangeantAuto: ++counts.cubicAuto; break;
            case ScanFlag::TangeantAutoBreak: ++counts.cubicAutoBroken; break;
            case ScanFlag::TangeantUser: ++counts.cubicUser; break;
            case ScanFlag::TangeantUserBreak: ++counts.cubicUserBroken; break;
            case ScanFlag::TangeantTCB: ++counts.cubicTCB; break;
            default: break;
            }
        }
    }
    return true;
}

bool KFCurve::IsEqual(const KFCurve& a, const KFCurve& b)
{
    if (Differ(a.GetValue(), b.GetValue()) || a.KeyGetCount() != b.KeyGetCount())
        return false;
    for (int k = 0; k < a.KeyGetCount(); ++k) {
        if (Differ(a.KeyGetTime(k).GetSeconds(), b.KeyGetTime(k).GetSeconds()) ||
            Differ(a.KeyGetValue(k), b.KeyGetValue(k)) || a.KeyGetInterpolation(k) != b.KeyGetInterpolation(k))
            return false;
        if (a.KeyGetInterpolation(k) != ScanFlag::Cubic)
            continue;
        const uint32_t mode = a.KeyGetTangentMode(k);
        if (mode != b.KeyGetTangentMode(k))
            return false;
        // Auto keys compare no data words, so stored words that differ do not make two of them
        // unequal.
        int words = 0;
        if (mode == ScanFlag::TangeantTCB)
            words = 3;
        else if (mode == ScanFlag::TangeantUser || mode == ScanFlag::TangeantUserBreak)
            words = 2;
        for (int w = 0; w < words; ++w) {
            if (Differ(a.KeyGetDataFloat(k, w), b.KeyGetDataFloat(k, w)))
                return false;
        }
    }
    return true;
}

// Zero for an empty curve and for a time at or after the first key; with the first key at tick
// 100, time 30 gives 70. The time is passed by value, so out may be the caller's own variable for
// it.
ZevTime& KFCurve::TimeBeforeFirstKey(ZevTime& out, const KFCurve& curve, ZevTime time)
{
    out = ZevTime(0);
    if (curve.KeyGetCount() > 0 && time < curve.KeyGetTime(0))
        out = ZevTime(TickDifference(curve.KeyGetTime(0).Get(), time.Get()));
    return out;
}

ZevTime& KFCurve::TimeAfterLastKey(ZevTime& out, const KFCurve& curve, ZevTime time)
{
    out = ZevTime(0);
    const int count = curve.KeyGetCount();
    if (count > 0 && time > curve.KeyGetTime(count - 1))
        out = ZevTime(TickDifference(time.Get(), curve.KeyGetTime(count - 1).Get()));
    return out;
}
