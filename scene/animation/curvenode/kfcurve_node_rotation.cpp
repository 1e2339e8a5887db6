// Euler rotation nodes interpolated through quaternions: the key interval
// around a time, its four rotations relative to the interval's first key,
// and the four interpolation modes (key-tangent cubic, spherical linear,
// spherical cubic, step-aware).

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_values.h"

#include "scene/animation/curvenode/kfcurve_quaternion_toolkit.h"
#include "scene/animation/kfcurve.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"

#include <algorithm>
#include <climits>
#include <cmath>

// The key interval [i, j] of the X channel around a time, its times t0..t3
// and the rotations there relative to the frame at t1.
struct KFCurveNodeRotationInterval {
    // The X, Y and Z curves, borrowed from the first three children.
    KFCurve* curves[3] = {nullptr, nullptr, nullptr};
    // Keys of the X channel. After IntervalQuaternions succeeds, j is i + 1 and the time lies
    // strictly between them.
    int i = 0;
    int j = 0;
    // Position between keys i and j, from 0 to 1: a fractional index of 1.25 gives i = 1 and u =
    // 0.25.
    double u = 0.0;
    // Where the same time falls among Y's and Z's own keys, which need not line up with X's.
    double yIndex = 0.0;
    double zIndex = 0.0;
    // Entries 1 and 2 are the ends of the interval; 0 and 3 are the neighbouring keys, or made-up
    // times one interval away where X has no such key.
    int64_t times[4] = {0, 0, 0, 0};
    ZevAffineMatrix frame;
    // Quaternions at the four times with the frame taken out, so entry 1 is the identity up to
    // sign.
    double q[4][4] = {};
};

namespace {

using Flag = KFCurveKeyFlag;

double SecondsOf(double ticks) { return ticks / static_cast<double>(ZevTime::kTicksPerSecond); }

// Ticks reckoned past the ends of the time type held at those ends: keys
// may lie at the first and last tick.
int64_t HeldTicks(__int128 ticks)
{
    // The clamp must come before the cast, since a value beyond 64 bits would otherwise wrap to
    // the other end of time.
    return static_cast<int64_t>(std::clamp<__int128>(ticks, INT64_MIN, INT64_MAX));
}

// A quaternion and its negative are the same rotation, but blending between opposite signs goes
// the long way round. Flipping q in place keeps its rotation and puts it on the reference's side;
// a dot product of exactly 0 leaves it alone.
void NegateIfOpposite(double* q, const double* reference)
{
    if (VectorDot(q, reference, 4) < 0.0)
        VectorScale(q, q, -1.0, 4);
}

// (b - a) / seconds, or b - a for an empty interval.
void Secant(double* out, const double* a, const double* b, double seconds)
{
    for (int k = 0; k < 4; ++k)
        out[k] = b[k] - a[k];
    // A difference of 0.2 over half a second gives 0.4 per second. The test keeps two keys at one
    // tick from dividing by zero.
    if (seconds > 0.0)
        VectorScale(out, out, 1.0 / seconds, 4);
}

// Y or Z's auto bias at its own key index when that key has the wanted time.
double ChannelAutoBias(const KFCurve& curve, int index, ZevTime time, bool right, double fallback)
{
    // A right bias needs a key before this one and a left bias a key after it, so the first key
    // has no right bias and the last no left bias here; both take the fallback.
    const bool usable = right ? index >= 1 : index < curve.KeyGetCount() - 1;
    if (!usable || index < 0 || index >= curve.KeyGetCount() || curve.KeyGetTime(index) != time)
        return fallback;
    return right ? curve.KeyGetRightAuto(index, false) : curve.KeyGetLeftAuto(index, false);
}

// A Bezier control value of Y or Z: at its own key when that key has the
// wanted time, else its curve a third of the interval away.
double ChannelBezierValue(KFCurve& curve, int index, ZevTime keyTime, int64_t thirdOffset, bool right)
{
    // The index may come from rounding a position outside the curve's keys, so the bounds are
    // tested before the time is read.
    if (index >= 0 && index < curve.KeyGetCount() && curve.KeyGetTime(index) == keyTime)
        return right ? curve.KeyGetRightBezierTangent(index) : curve.KeyGetLeftBezierTangent(index);
    return curve.Evaluate(ZevTime(HeldTicks(static_cast<__int128>(keyTime.Get()) + thirdOffset)));
}

} // namespace

// Only the first three children are checked: each must be a leaf with a curve. The rotation code
// dereferences those curves without further tests, so this has to succeed first.
bool KFCurveNode::HasRotationChannels() const
{
    if (GetChildCount() < 3)
        return false;
    for (int k = 0; k < 3; ++k) {
        const KFCurveNode* channel = GetChild(k);
        if (!channel->mCurve || channel->GetChildCount() != 0)
            return false;
    }
    return true;
}

// X alone decides the interval; Y and Z are evaluated at its key times whether or not they have
// keys there. On false the interval may be partly filled and must not be used.
bool KFCurveNode::IntervalQuaternions(ZevTime time, int* hint, KFCurveNodeRotationInterval& interval)
{
    if (!HasRotationChannels())
        return false;
    for (int k = 0; k < 3; ++k)
        interval.curves[k] = GetChild(k)->mCurve;
    KFCurve& x = *interval.curves[0];
    const int n = x.KeyGetCount();
    if (n < 2)
        return false;
    const double d = x.KeyFindExtrapolated(time, hint);
    interval.i = static_cast<int>(std::floor(d));
    interval.j = static_cast<int>(std::ceil(d));
    // A time exactly on a key makes floor and ceiling equal and is refused, as is a time outside
    // the keys. With three keys, 1.25 gives keys 1 and 2, while 2.0 gives false and
    // EvaluateRotation falls back to the channels.
    if (interval.i == interval.j || interval.i < 0 || interval.j > n - 1)
        return false;
    interval.yIndex = interval.curves[1]->KeyFindExtrapolated(time);
    interval.zIndex = interval.curves[2]->KeyFindExtrapolated(time);
    interval.u = d - interval.i;
    const int64_t t1 = x.KeyGetTime(interval.i).Get();
    const int64_t t2 = x.KeyGetTime(interval.j).Get();
    interval.times[1] = t1;
    interval.times[2] = t2;
    // The difference of two 64-bit times can exceed 64 bits, so it is formed in 128.
    const __int128 span = static_cast<__int128>(t2) - t1;
    // Without an earlier key the interval is mirrored outward: keys at 100 and 160 give 40 here
    // and 220 on the far side. The curves are then evaluated at those times like at any other.
    interval.times[0] = interval.i >= 1 ? x.KeyGetTime(interval.i - 1).Get() : HeldTicks(t1 - span);
    interval.times[3] = interval.j + 1 < n ? x.KeyGetTime(interval.j + 1).Get() : HeldTicks(t2 + span);

    const int hints[4] = {interval.i - 1, interval.i, interval.j, interval.j + 1};
    ZevAffineMatrix rotations[4];
    for (int s = 0; s < 4; ++s) {
        double angles[3];
        for (int k = 0; k < 3; ++k) {
            // A fresh copy for each curve, because Evaluate receives a pointer to it; -1, before
            // the first key, is held at 0.
            int keyHint = hints[s] < 0 ? 0 : hints[s];
            angles[k] = interval.curves[k]->Evaluate(ZevTime(interval.times[s]), &keyHint);
        }
        EulerToMatrix(rotations[s], angles);
    }
    interval.frame = rotations[1];
    // Both the four quaternions and the tangent controls are expressed relative to the first key,
    // so whoever uses them must multiply by the frame afterwards.
    const ZevAffineMatrix toFrame = interval.frame.Inverse();
    for (int s = 0; s < 4; ++s)
        KFCurveNodeStoreQuaternion(interval.q[s], (toFrame * rotations[s]).GetQuaternionOnly());
    // The order matters: each quaternion is aligned with its predecessor after that one may itself
    // have been flipped, which puts neighbours along the whole chain on the same side.
    NegateIfOpposite(interval.q[1], interval.q[0]);
    NegateIfOpposite(interval.q[2], interval.q[1]);
    NegateIfOpposite(interval.q[3], interval.q[2]);
    return true;
}

// The outgoing (at key i) and incoming (at key j) controls of the
// key-tangent cubic, each by its key's tangent mode.
void KFCurveNode::KeyTangentControls(const KFCurveNodeRotationInterval& interval, double* c1, double* c2)
{
    KFCurve& x = *interval.curves[0];
    KFCurve& y = *interval.curves[1];
    KFCurve& z = *interval.curves[2];
    const double span0 = KFCurve::TickSpan(interval.times[0], interval.times[1]);
    const double span1 = KFCurve::TickSpan(interval.times[1], interval.times[2]);
    const double span2 = KFCurve::TickSpan(interval.times[2], interval.times[3]);
    // Tangents are per second, and a cubic Bezier control lies a third of the interval from its
    // key. A 1.5 second interval makes this 0.5, so a tangent of 0.4 moves the control by 0.2.
    const double third = SecondsOf(span1) / 3.0;
    // Secants into key i, between the keys, out of key j.
    double secants[3][4];
    Secant(secants[0], interval.q[0], interval.q[1], SecondsOf(span0));
    Secant(secants[1], interval.q[1], interval.q[2], SecondsOf(span1));
    Secant(secants[2], interval.q[2], interval.q[3], SecondsOf(span2));

    // One body serves both ends: the outgoing control at key i sits between secants 0 and 1, the
    // incoming one at key j between secants 1 and 2.
    auto control = [&](bool outgoing, double* out) {
        const int key = outgoing ? interval.i : interval.j;
        const double* keyRotation = outgoing ? interval.q[1] : interval.q[2];
        const double* before = outgoing ? secants[0] : secants[1];
        const double* after = outgoing ? secants[1] : secants[2];
        // The incoming control lies before its key, so its tangent is subtracted.
        const double sign = outgoing ? 1.0 : -1.0;
        const ZevTime keyTime(outgoing ? interval.times[1] : interval.times[2]);
        // Y and Z use their own key at that time when they have one.
        const int yKey = static_cast<int>(outgoing ? std::floor(interval.yIndex) : std::ceil(interval.yIndex));
        // A Y or Z key strictly between X's key and the evaluated time can be the one picked; its
        // time then fails the match in the helpers and their fallback applies.
        const int zKey = static_cast<int>(outgoing ? std::floor(interval.zIndex) : std::ceil(interval.zIndex));
        const uint32_t mode = x.KeyGetFlags(key) & Flag::TangentModeMask;
        double tangent[4];
        if (mode == Flag::TangeantTCB) {
            // With all three at 0 the tangent is the mean of the two secants: 0.2 and 0.6 give
            // 0.4. A first value of 1 gives no tangent at all. The second enters with opposite
            // signs on the two sides, so a nonzero value makes the incoming and outgoing tangents
            // at a key differ.
            const double p1 = x.KeyGetDataFloat(key, 0);
            const double p2 = x.KeyGetDataFloat(key, 1);
            const double p3 = x.KeyGetDataFloat(key, 2);
            double in[4], on[4];
            VectorScale(in, before, outgoing ? (1.0 + p3) * (1.0 + p2) : (1.0 - p2) * (1.0 + p3), 4);
            VectorScale(on, after, outgoing ? (1.0 - p3) * (1.0 - p2) : (1.0 - p3) * (1.0 + p2), 4);
            // Over an empty neighbouring interval the other secant stands in.
            if (outgoing && span0 < 1)
                VectorScale(in, on, 1.0, 4);
            if (!outgoing && span2 < 1)
                VectorScale(on, in, 1.0, 4);
            VectorAdd(tangent, in, on, 4);
            VectorScale(tangent, tangent, (1.0 - p1) * 0.5, 4);
        } else if (mode & Flag::TangeantAuto) {
            // This branch tests a bit where the one above tests equality, so modes combining
            // TangeantAuto with other bits arrive here as well.
            double bias[4];
            bias[0] = outgoing ? x.KeyGetRightAuto(key, false) : x.KeyGetLeftAuto(key, false);
            // When Y or Z has no usable key at this time, the outgoing side assumes a bias of 0
            // while the incoming side borrows X's.
            const double fallback = outgoing ? 0.0 : bias[0];
            bias[1] = ChannelAutoBias(y, yKey, keyTime, outgoing, fallback);
            bias[2] = ChannelAutoBias(z, zKey, keyTime, outgoing, fallback);
            // The fourth quaternion component has no channel of its own and takes the mean: biases
            // 0.3, 0 and 0 give 0.1.
            bias[3] = (bias[0] + bias[1] + bias[2]) / 3.0;
            for (int k = 0; k < 4; ++k)
                tangent[k] = outgoing ? KFCurve::RightAutoToDerivative(bias[k], before[k], after[k])
                                      : KFCurve::LeftAutoToDerivative(bias[k], before[k], after[k]);
        } else {
            // User tangents: the Bezier control values themselves make the
            // control rotation.
            const __int128 third = (static_cast<__int128>(interval.times[2]) - interval.times[1]) / 3;
            // Signed so that the incoming control is sampled before its key and the outgoing one
            // after it.
            const int64_t thirdTicks = HeldTicks(outgoing ? third : -third);
            const double angles[3] = {
                outgoing ? x.KeyGetRightBezierTangent(key) : x.KeyGetLeftBezierTangent(key),
                ChannelBezierValue(y, yKey, keyTime, thirdTicks, outgoing),
                ChannelBezierValue(z, zKey, keyTime, thirdTicks, outgoing)};
            ZevAffineMatrix rotation;
            EulerToMatrix(rotation, angles);
            // Taking the frame out puts the control in the same relative space as the interval's
            // quaternions. It is already a finished control, hence the return before the tangent
            // step below.
            KFCurveNodeStoreQuaternion(out, (interval.frame.Inverse() * rotation).GetQuaternionOnly());
            return;
        }
        VectorScale(tangent, tangent, sign * third, 4);
        VectorAdd(out, keyRotation, tangent, 4);
    };
    // The signs of the controls are not aligned here; both callers do that before using them.
    control(true, c1);
    control(false, c2);
}

// The interpolated rotation relative to the frame; false for the plain case.
bool KFCurveNode::InterpolateInterval(KFCurveNodeRotationInterval& interval, double* q)
{
    const double* q0 = interval.q[0];
    const double* q1 = interval.q[1];
    // Not const, because the key-tangent cubic may flip it within the interval.
    double* q2 = interval.q[2];
    const double* q3 = interval.q[3];
    // The key that starts the interval decides its interpolation, and only the X channel's flags
    // are consulted.
    const uint32_t flags = interval.curves[0]->KeyGetFlags(interval.i);
    const uint32_t interpolation = flags & Flag::InterpolationMask;
    int mode = mQuaternionInterpolation;
    if (mode == 4) {
        if (interpolation == Flag::Constant) {
            // ConstantNext holds the end key's rotation over the whole interval instead of the
            // start key's. Other interpolations in this mode continue as mode 3.
            const double* step = (flags & Flag::ConstantNext) ? q2 : q1;
            for (int k = 0; k < 4; ++k)
                q[k] = step[k];
            return true;
        }
        mode = 3;
    }
    switch (mode) {
    case 1:
        // False makes EvaluateRotation evaluate the channels separately, so the step comes from
        // each channel's own curve.
        if (interpolation == Flag::Constant)
            return false;
        if (interpolation == Flag::Linear) {
            // A plain blend of components: u = 0.25 takes 0.75 of the first rotation and 0.25 of
            // the second.
            for (int k = 0; k < 4; ++k)
                q[k] = (1.0 - interval.u) * q1[k] + interval.u * q2[k];
            return true;
        }
        {
            double c1[4], c2[4];
            KeyTangentControls(interval, c1, c2);
            // Signs are aligned along the curve from q1 through both controls to q2. The end is
            // flipped last, after the controls have been computed from its earlier sign.
            NegateIfOpposite(c1, q1);
            NegateIfOpposite(c2, c1);
            NegateIfOpposite(q2, c2);
            QuaternionBezier4(q, q1, c1, c2, q2, interval.u);
        }
        return true;
    case 2:
        QuaternionSlerp(q, q1, q2, interval.u);
        return true;
    case 3: {
        // A cubic Bezier built from repeated spherical steps: three between the four points, two
        // between those results, then one. At u = 0 it gives q1 and at u = 1 it gives q2; q0 and
        // q3 only shape the controls.
        double a[4], b[4], l[4], m[4], n[4], left[4], right[4];
        QuaternionBezierControl(a, q0, q1, q2, true);
        QuaternionBezierControl(b, q1, q2, q3, false);
        QuaternionSlerp(l, q1, a, interval.u);
        QuaternionSlerp(m, a, b, interval.u);
        QuaternionSlerp(n, b, q2, interval.u);
        QuaternionSlerp(left, l, m, interval.u);
        QuaternionSlerp(right, m, n, interval.u);
        QuaternionSlerp(q, left, right, interval.u);
        return true;
    }
    default:
        return false;
    }
}

double* KFCurveNode::EvaluateRotation(double* values, ZevTime time, int* hint, bool useCandidates)
{
    KFCurveNodeRotationInterval interval;
    double q[4];
    // The tests run in order, so the interval is interpolated only after it has been filled. Mode
    // 0, a time on or outside the keys, or a plain-case interval leaves the children to evaluate
    // themselves.
    if (mQuaternionInterpolation == 0 || !IntervalQuaternions(time, hint, interval) ||
        !InterpolateInterval(interval, q)) {
        for (KFCurveNode* child : mChildren)
            values = child->Evaluate(values, time, hint, useCandidates);
        return values;
    }
    ZevAffineMatrix rotation;
    rotation.SetQuaternionOnly(ZevQuaternion(q[0], q[1], q[2], q[3]));
    // Multiplying by the frame turns the relative rotation back into the node's own before the
    // angles are read.
    MatrixToEuler(values, interval.frame * rotation);
    // This path bypasses the channels' own Evaluate, so their candidates are handled here: the
    // curve's candidate is cleared and, on layer 0, the angle is stored with its time.
    if (useCandidates) {
        for (int k = 0; k < 3; ++k) {
            KFCurveNode* channel = GetChild(k);
            channel->mCurve->ClearCandidate();
            if (mLayerId == 0) {
                channel->mCandidateKeyState = kCandidateValid;
                channel->mCandidateTime = time;
                channel->mCandidateValues[0] = values[k];
            }
        }
    }
    values += 3;
    // Channels past the third are not part of the rotation.
    for (int k = 3; k < GetChildCount(); ++k)
        values = GetChild(k)->Evaluate(values, time, hint, useCandidates);
    return values;
}

// Writes four rotations to the caller's array: the interval's start, its two controls and its end.
// When the result is false the array has not been written.
bool KFCurveNode::GetQuaternionBezierPoints(ZevTime time, ZevQuaternion* points)
{
    if (!points || mQuaternionInterpolation == 0 || !HasRotationChannels())
        return false;
    KFCurveNodeRotationInterval interval;
    KFCurve& x = *GetChild(0)->mCurve;
    const double d = x.KeyFind(time);
    const int i = static_cast<int>(std::floor(d));
    const int ceiling = static_cast<int>(std::ceil(d));
    // The last key starts no interval: with 4 keys, position 3 would need key 4, so the answer is
    // false.
    if (i < 0 || ceiling > x.KeyGetCount() - 1 || i + 1 > x.KeyGetCount() - 1)
        return false;
    // On a key, the interval that starts there.
    const __int128 middle = (static_cast<__int128>(x.KeyGetTime(i).Get()) + x.KeyGetTime(i + 1).Get()) / 2;
    // IntervalQuaternions refuses a time on a key, so the middle of the following interval stands
    // in: keys at 100 and 160 asked at 100 use 130. The points describe the whole interval, so the
    // position within it does not affect them.
    const ZevTime inside(i == ceiling ? HeldTicks(middle) : time.Get());
    if (!IntervalQuaternions(inside, nullptr, interval))
        return false;
    const double* q1 = interval.q[1];
    const double* q2 = interval.q[2];
    double relative[4][4];
    const uint32_t interpolation = x.KeyGetFlags(interval.i) & KFCurveKeyFlag::InterpolationMask;
    if (interpolation == KFCurveKeyFlag::Cubic) {
        KeyTangentControls(interval, relative[1], relative[2]);
        NegateIfOpposite(relative[1], q1);
        NegateIfOpposite(relative[2], relative[1]);
        // q2 points at this same storage, so the flip must come before the end point is copied
        // below.
        NegateIfOpposite(interval.q[2], relative[2]);
        for (int k = 0; k < 4; ++k) {
            relative[0][k] = q1[k];
            relative[3][k] = q2[k];
        }
    } else if (interpolation == KFCurveKeyFlag::Linear) {
        // Controls at one and two thirds of the straight line make the Bezier reproduce the linear
        // blend: a component going from 0 to 0.3 gets 0, 0.1, 0.2 and 0.3.
        for (int k = 0; k < 4; ++k) {
            const double difference = q2[k] - q1[k];
            relative[0][k] = q1[k];
            relative[1][k] = q1[k] + difference / 3.0;
            relative[2][k] = q1[k] + 2.0 * difference / 3.0;
            relative[3][k] = q2[k];
        }
    } else {
        for (int k = 0; k < 4; ++k) {
            relative[0][k] = relative[2][k] = q1[k];
            relative[1][k] = relative[3][k] = q2[k];
        }
    }
    for (int s = 0; s < 4; ++s) {
        ZevAffineMatrix rotation;
        rotation.SetQuaternionOnly(ZevQuaternion(relative[s][0], relative[s][1], relative[s][2], relative[s][3]));
        // The frame is put back, so callers receive rotations that are no longer relative to the
        // first key.
        points[s] = (interval.frame * rotation).GetQuaternionOnly();
    }
    return true;
}
