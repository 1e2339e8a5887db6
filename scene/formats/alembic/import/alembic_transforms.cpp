/*
 * Turns the archive's transforms into world matrices, node transforms and animation curves.
 * Compute multiplies matrices from an object up to the root, for geometry that is baked into world
 * space. When transforms become nodes instead, SetLocalTransformFromXform stores a static pose and
 * ImportXformAnimation adds keys over the archive's span, then removes curves that turn out not to
 * move. Both paths read samples through AlembicSampleXform, so they agree on which sample belongs
 * to a time. Matrices act on row vectors, with the translation in the last row.
 */
#include "scene/formats/alembic/import/alembic_transforms.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_filter_constant_key_reducer.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_evaluator.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/formats/alembic/import/alembic_object_wrappers.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cmath>
#include <vector>

namespace Abc = zev_alembic::Abc;
namespace AbcGeom = zev_alembic::AbcGeom;

namespace {

// More keys than this per curve are not placed by stepping: a file's
// sampling must not make the import run for ever.
constexpr int64_t kAlembicMaxSteppedKeys = 1000000;

// Takes the nearest stored sample and does not interpolate: with samples at 0 s and 1 s, 0.4 s
// gives the first. This also absorbs the rounding of key times to whole ticks, where a floor
// lookup could fall back one sample.
AbcGeom::XformSample AlembicSampleXform(const AbcGeom::IXform& xform, double seconds)
{
    return xform.getSchema().getValue(Abc::ISampleSelector(seconds, Abc::kNearIndex));
}

// The key times: the span stepped by the time per cycle, or the
// transform's own sample times within the span when the sampling has no
// usable step.
std::vector<ZevTime> AlembicXformKeyTimes(const AbcGeom::IXform& xform, const ZevTime& start, const ZevTime& end)
{
    std::vector<ZevTime> times;
    // An inverted span, as Import has when no holder narrowed its starting values, gives no keys.
    if (end.Get() < start.Get())
        return times;
    const Abc::TimeSamplingPtr sampling = xform.getSchema().getTimeSampling();
    if (!sampling)
        return times;
    const Abc::TimeSamplingType& type = sampling->getTimeSamplingType();
    const double perCycle = type.getTimePerCycle();
    const int64_t step = AlembicSecondsToTime(perCycle).Get();
    // An acyclic sampling has no real step, and a very short one can round to 0 ticks, which would
    // loop without end. The span is subtracted as unsigned because its two ends may lie further
    // apart than a signed 64-bit value can hold. At 24 samples a second the key limit is reached
    // after about 11.6 hours.
    const bool stepped = !type.isAcyclic() && std::isfinite(perCycle) && perCycle > 0.0 && step > 0 &&
                         (uint64_t(end.Get()) - uint64_t(start.Get())) / uint64_t(step) < uint64_t(kAlembicMaxSteppedKeys);
    if (stepped) {
        for (int64_t t = start.Get(); t <= end.Get(); t += step) {
            times.push_back(ZevTime(t));
            // Leaves before t += step could pass the largest 64-bit value. With a span of 0 to 10
            // and a step of 4 the keys are 0, 4 and 8; at 8 the test 8 > 6 ends the loop.
            if (t > end.Get() - step)
                break;
        }
        return times;
    }
    const size_t count = xform.getSchema().getNumSamples();
    for (size_t i = 0; i < count; ++i) {
        const ZevTime t = AlembicSecondsToTime(sampling->getSampleTime(Abc::index_t(i)));
        // Keeps the times strictly rising: two samples that round to the same tick give one key.
        if (t.Get() >= start.Get() && t.Get() <= end.Get() && (times.empty() || times.back().Get() < t.Get()))
            times.push_back(t);
    }
    return times;
}

} // namespace

// Starts as the identity, so an object with no transform above it keeps its points unchanged.
AlembicWorldMatrix::AlembicWorldMatrix()
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0 : 0.0;
    }
}

// The object's own transform comes first and each ancestor is multiplied on the right, as row
// vectors need. With a child moved by x = 1 under a parent scaled by 2, the origin lands at (0 +
// 1) * 2 = 2; the reverse order would give 1.
AlembicWorldMatrix AlembicWorldMatrix::Compute(const Abc::IObject& object, double seconds)
{
    AlembicWorldMatrix world;
    for (Abc::IObject current = object; current.valid(); current = current.getParent()) {
        if (!AbcGeom::IXform::matches(current.getMetaData()))
            continue;
        const AbcGeom::XformSample sample = AlembicSampleXform(AbcGeom::IXform(current), seconds);
        const auto& x = sample.getMatrix();
        // The result needs its own matrix, because the cells of world are still being read while
        // the sums are formed.
        AlembicWorldMatrix product;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                    sum += world.m[r][k] * x[k][c];
                product.m[r][c] = sum;
            }
        }
        world = product;
    }
    return world;
}

// The input is copied to locals first, so in and out may be the same array. w is 1 unless the last
// column holds something other than 0, 0, 0, 1.
void AlembicWorldMatrix::TransformPoint(const float in[3], float out[3]) const
{
    const double x = in[0], y = in[1], z = in[2];
    const double w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
    for (int c = 0; c < 3; ++c)
        out[c] = float((x * m[0][c] + y * m[1][c] + z * m[2][c] + m[3][c]) / w);
}

void AlembicWorldMatrix::TransformPoints(const float* in, size_t count, float* out) const
{
    // The comparison is exact: any other last column takes the slower path with the division.
    if (m[0][3] != 0.0 || m[1][3] != 0.0 || m[2][3] != 0.0 || m[3][3] != 1.0) {
        for (size_t i = 0; i < count; ++i)
            TransformPoint(in + 3 * i, out + 3 * i);
        return;
    }
    // An affine matrix: w is 1, so the division changes nothing (for finite
    // points); the matrix is held in locals so the loop runs on registers.
    // Each point is read whole before it is written: in may equal out.
    const double a0 = m[0][0], a1 = m[0][1], a2 = m[0][2];
    const double b0 = m[1][0], b1 = m[1][1], b2 = m[1][2];
    const double c0 = m[2][0], c1 = m[2][1], c2 = m[2][2];
    const double d0 = m[3][0], d1 = m[3][1], d2 = m[3][2];
    for (size_t i = 0; i < count; ++i) {
        const double x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
        out[3 * i] = float(x * a0 + y * b0 + z * c0 + d0);
        out[3 * i + 1] = float(x * a1 + y * b1 + z * c1 + d1);
        out[3 * i + 2] = float(x * a2 + y * b2 + z * c2 + d2);
    }
}

// There is no tolerance: a diagonal value of 1.0000001 gives false, and so does a NaN anywhere,
// while -0.0 still counts as zero.
bool AlembicWorldMatrix::IsIdentity() const
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (m[r][c] != (r == c ? 1.0 : 0.0))
                return false;
        }
    }
    return true;
}

// Rows are copied as rows, without transposing, so the translation stays in row 3.
ZevAffineMatrix GetWorldAffineMatrix(const Abc::IObject& object, double seconds)
{
    const AlembicWorldMatrix world = AlembicWorldMatrix::Compute(object, seconds);
    ZevAffineMatrix result;
    for (int r = 0; r < 4; ++r)
        result.SetRow(r, ZevVector4(world.m[r][0], world.m[r][1], world.m[r][2], world.m[r][3]));
    return result;
}

// An object that is no transform leaves the node untouched, so callers may pass any object.
void SetLocalTransformFromXform(ZevNode* node, const Abc::IObject& object, double seconds)
{
    if (!node || !AbcGeom::IXform::matches(object.getMetaData()))
        return;
    const AbcGeom::XformSample sample = AlembicSampleXform(AbcGeom::IXform(object), seconds);
    const auto translation = sample.getTranslation();
    const auto scale = sample.getScale();
    node->LclTranslation.Set(ZevDouble3(translation.x, translation.y, translation.z));
    node->LclRotation.Set(ZevDouble3(sample.getXRotation(), sample.getYRotation(), sample.getZRotation()));
    node->LclScaling.Set(ZevDouble3(scale.x, scale.y, scale.z));
}

// Expects a node whose static pose is already set, because a property found not to move loses its
// curves and falls back on that pose.
void ImportXformAnimation(const ZevTime& start, const ZevTime& end, const Abc::IObject& transform, ZevNode* node,
                          ZevAnimLayer* layer)
{
    const AbcGeom::IXform xform(transform);
    if (!transform.valid() || !xform.getSchema().valid() || !node || !layer)
        return;

    // This order, translation, rotation, scaling, is also the row order of values below; change
    // both together.
    ZevProperty* properties[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
    const char* channels[3] = {"X", "Y", "Z"};
    ZevAnimCurve* curves[3][3] = {};
    const std::vector<ZevTime> times = AlembicXformKeyTimes(xform, start, end);
    for (int p = 0; p < 3; ++p) {
        const ZevString name = properties[p]->GetName();
        for (int axis = 0; axis < 3; ++axis) {
            curves[p][axis] = properties[p]->GetCurve(layer, name.Buffer(), channels[axis], true);
            if (!curves[p][axis])
                continue;
            // The number of keys is known here, so the buffer is sized once instead of growing
            // with each key.
            if (KFCurve* keys = curves[p][axis]->GetKFCurve())
                keys->ResizeKeyBuffer(int(times.size()), false);
            // Opens an edit that covers all the key changes; the matching KeyModifyEnd follows
            // after the last key.
            curves[p][axis]->KeyModifyBegin();
        }
    }

    for (const ZevTime& t : times) {
        const AbcGeom::XformSample sample = AlembicSampleXform(xform, t.GetSeconds());
        const auto translation = sample.getTranslation();
        const auto scale = sample.getScale();
        const double values[3][3] = {{translation.x, translation.y, translation.z},
                                     {sample.getXRotation(), sample.getYRotation(), sample.getZRotation()},
                                     {scale.x, scale.y, scale.z}};
        for (int p = 0; p < 3; ++p) {
            for (int axis = 0; axis < 3; ++axis) {
                ZevAnimCurve* curve = curves[p][axis];
                if (!curve)
                    continue;
                // A negative index means the key was not added; that value is skipped and the
                // other curves go on.
                const int index = curve->KeyAdd(t);
                if (index >= 0)
                    curve->KeySetValue(index, float(values[p][axis]));
            }
        }
    }
    for (int p = 0; p < 3; ++p) {
        for (int axis = 0; axis < 3; ++axis) {
            if (curves[p][axis])
                curves[p][axis]->KeyModifyEnd();
        }
    }

    ZevAnimCurveFilterConstantKeyReducer reducer;
    for (int p = 0; p < 3; ++p) {
        ZevAnimCurveNode* curveNode = properties[p]->GetCurveNode(layer, false);
        if (!curveNode)
            continue;
        // Runs once the edits are closed. Dropping constant keys first is what lets the test below
        // tell a moving property from one merely sampled many times.
        reducer.Apply(curveNode);
        if (curveNode->IsAnimated(false))
            continue;
        // For a transform that moves but does not turn, the rotation and scaling curves end here
        // and only the translation stays animated. The curves go before the node that gives access
        // to them.
        for (int axis = 0; axis < 3; ++axis) {
            if (ZevAnimCurve* curve = curveNode->GetCurve(unsigned(axis)))
                curve->Destroy();
        }
        curveNode->Destroy();
        if (auto* scene = ZevScene::Cast(node->GetScene())) {
            // Curves have just been destroyed, so the evaluator must not go on with results based
            // on them.
            if (ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator())
                evaluator->Reset();
        }
    }
}
