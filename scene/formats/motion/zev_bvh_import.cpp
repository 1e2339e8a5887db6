// The scene side of BVH files: joints into limb nodes, motion lines into keys.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_imported_rotation_settings.h"
#include "scene/animation/zev_limits_utilities.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_quaternion.h"
#include "scene/formats/motion/zev_bvh_file.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_skeleton_curves.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kBvhPositionChannels = 6;

// Pre- and post-rotation turning the X axis toward the single child.
ZevVector4 BvhBoneAim(const ZevVector4& childOffset, double length)
{
    const double nx = childOffset[0] / length, ny = childOffset[1] / length, nz = childOffset[2] / length;
    ZevQuaternion turn(0.0, -nz, ny, nx + 1.0);
    if (std::fabs(nx + 1.0) < 1e-9)
        turn = ZevQuaternion(0.0, 0.0, 1.0, 0.0);
    turn.Normalize();
    ZevAffineMatrix matrix;
    matrix.SetQuaternion(turn);
    return matrix.GetRotation();
}

void SetBvhJointLimits(ZevBvhJoint& joint)
{
    ZevLimitsUtilities limits(joint.node);
    if (joint.endSite) {
        limits.SetAuto(ZevLimitsUtilities::eTranslation, false);
        limits.SetDefault(ZevLimitsUtilities::eTranslation, joint.offset);
        limits.SetAuto(ZevLimitsUtilities::eRotation, false);
        return;
    }
    limits.SetAuto(ZevLimitsUtilities::eTranslation, false);
    limits.SetDefault(ZevLimitsUtilities::eTranslation, joint.offset);
    if (joint.children.GetCount() != 1)
        return;
    const ZevVector4& child = joint.children[0]->offset;
    const double length = std::sqrt(child[0] * child[0] + child[1] * child[1] + child[2] * child[2]);
    if (!(length > 0.0))
        return;
    const ZevVector4 aim = BvhBoneAim(child, length);
    limits.SetAuto(ZevLimitsUtilities::eRotation, false);
    limits.SetDefault(ZevLimitsUtilities::eRotation, aim);
    limits.SetRotationAxis(aim);
    limits.SetRotationType(false);
    limits.SetMin(ZevLimitsUtilities::eRotation, ZevVector4(-180.0, -150.0, -150.0, 0.0));
    // The maxima mirror the minima; the per-axis flags stay off.
    limits.SetMax(ZevLimitsUtilities::eRotation, ZevVector4(150.0, 150.0, 150.0, 0.0));
}

// The rotation block of a BVH joint's channels. Turn gives the same
// numbers, bit for bit, as multiplying by an affine matrix given the one
// angle by SetRotation: for a finite angle the terms of the other two axes
// are exact zeros and ones.
struct BvhRotationBlock {
    double rows[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

    void Turn(int axis, double degrees)
    {
        constexpr double kDegToRad = 0.017453292519943295;
        const double cosine = std::cos(degrees * kDegToRad);
        const double sine = std::sin(degrees * kDegToRad);
        double step[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        step[a][a] = cosine;
        step[b][b] = cosine;
        step[a][b] = sine;
        step[b][a] = -sine;
        if (!std::isfinite(degrees)) {
            // Here the skipped terms are not zero: take the matrix's own.
            ZevVector4 angles(0.0, 0.0, 0.0, 0.0);
            angles[axis] = degrees;
            ZevAffineMatrix matrix;
            matrix.SetRotation(angles);
            for (int r = 0; r < 3; ++r) {
                const ZevVector4 row = matrix.GetRow(r);
                for (int c = 0; c < 3; ++c)
                    step[r][c] = row[c];
            }
        }
        double turned[3][3];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int k = 0; k < 3; ++k)
                    sum += step[r][k] * rows[k][c];
                turned[r][c] = sum;
            }
        }
        std::memcpy(rows, turned, sizeof(rows));
    }
};

} // namespace

bool ZevBvhFile::BuildScene(ZevManager& manager, ZevScene& scene, ZevNode& parent, const char* takeName)
{
    mStack = ZevPrepareMotionTake(scene, takeName);
    for (int i = 0; i < mJoints.GetCount(); ++i) {
        ZevBvhJoint& joint = *mJoints[i];
        char name[ZevBvhJoint::kNameSize + 8];
        std::snprintf(name, sizeof(name), "%s%s", joint.endSite && joint.parent ? joint.parent->name : joint.name,
                      joint.endSite ? "_End" : "");
        joint.node = ZevCreateLimbNode(manager, name);
        if (!joint.node)
            return false;
        if (joint.parent) {
            joint.translation = joint.offset;
            joint.parent->node->AddChild(joint.node);
        } else {
            joint.translation = ZevVector4(0.0, 0.0, 0.0, 0.0);
            parent.AddChild(joint.node);
        }
        joint.node->LclTranslation.Set(ZevToDouble3(joint.translation));
        joint.node->LclRotation.Set(ZevToDouble3(joint.rotation));
        ZevGetChannelCurves(joint.node->LclTranslation, mStack, joint.curves);
        ZevGetChannelCurves(joint.node->LclRotation, mStack, joint.curves + 3);
        if (joint.parent)
            SetBvhJointLimits(joint);
    }
    return true;
}

int ZevBvhFile::FramesThatFit() const
{
    // A frame line holds at least one character and a delimiter per value
    // (two for a line without values, which would be blank otherwise).
    return ZevLinesThatFit(GetStream(), 2LL * (mChannelTotal > 0 ? mChannelTotal : 1));
}

void ZevBvhFile::ApplyChannels(ZevBvhJoint& joint, const double* values)
{
    joint.translation = joint.offset;
    // Each rotation channel turns the rows gathered so far, as multiplying
    // affine matrices would, but only the 3 x 3 block that the angles come
    // from is computed, one sine and cosine per channel.
    BvhRotationBlock rotation;
    for (int c = 0; c < joint.channelCount; ++c) {
        const int code = joint.channels[c];
        if (code < 3)
            joint.translation[code] = values[c];
        else
            rotation.Turn(code - 3, values[c]);
    }
    ZevAffineMatrix matrix;
    for (int r = 0; r < 3; ++r)
        matrix.SetRow(r, ZevVector4(rotation.rows[r][0], rotation.rows[r][1], rotation.rows[r][2], 0.0));
    joint.rotation = matrix.GetRotation();
}

void ZevBvhFile::KeyJoint(ZevBvhJoint& joint, int index, const ZevTime& time)
{
    if (joint.channelCount == kBvhPositionChannels) {
        for (int axis = 0; axis < 3; ++axis)
            ZevSetMotionKey(joint.curves[axis], index, time, joint.translation[axis]);
    }
    if (index > 0)
        ZevGetContinuousRotation(joint.rotation, joint.previousRotation);
    joint.previousRotation = joint.rotation;
    for (int axis = 0; axis < 3; ++axis)
        ZevSetMotionKey(joint.curves[3 + axis], index, time, joint.rotation[axis]);
}

void ZevBvhFile::FinishJointCurves(ZevBvhJoint& joint)
{
    const bool reduce = ZevGetConstantKeyReduction();
    if (joint.channelCount == kBvhPositionChannels) {
        ZevCloseKeyedCurves(joint.curves, 3);
        if (reduce)
            ZevReduceConstantKeys(joint.curves, mStack ? joint.node->LclTranslation.GetCurveNode(mStack) : nullptr);
    }
    ZevCloseKeyedCurves(joint.curves + 3, 3);
    ZevFilterImportedRotation(joint.curves + 3);
    if (reduce)
        ZevReduceConstantKeys(joint.curves + 3, mStack ? joint.node->LclRotation.GetCurveNode(mStack) : nullptr);
}

bool ZevBvhFile::ReadMotion()
{
    namespace options = zev_motion_options;
    const int count = ZevImportFrameCount(mIOSettings, mFrameCount);
    const ZevTime start = options::GetTime(mIOSettings, options::kImportStart, ZevTime());
    const ZevTime period =
        options::FramePeriod(mIOSettings, false, mFrameTime > 0.0 && mFrameTime < 1e300 ? 1.0 / mFrameTime : 0.0);
    // Key storage never exceeds what the rest of the file can hold.
    const int keyCapacity = count < FramesThatFit() ? count : FramesThatFit();
    for (int i = 0; i < mJoints.GetCount(); ++i) {
        ZevBvhJoint& joint = *mJoints[i];
        if (!joint.endSite && joint.channelCount == kBvhPositionChannels)
            ZevOpenKeyedCurves(joint.curves, 3, keyCapacity);
    }
    for (int i = 0; i < mJoints.GetCount(); ++i) {
        if (!mJoints[i]->endSite)
            ZevOpenKeyedCurves(mJoints[i]->curves + 3, 3, keyCapacity);
    }
    double* values = static_cast<double*>(ZevMalloc(sizeof(double) * (mChannelTotal > 0 ? mChannelTotal : 1)));
    bool read = values != nullptr;
    for (int frame = 0; read && frame < count; ++frame) {
        const ZevTime time(start.Get() + period.Get() * frame);
        read = NextLine();
        for (int v = 0; read && v < mChannelTotal; ++v)
            read = ReadDouble(values[v]);
        if (!read)
            break;
        int slice = 0;
        for (int i = 0; i < mJoints.GetCount(); ++i) {
            ZevBvhJoint& joint = *mJoints[i];
            if (joint.endSite)
                continue;
            ApplyChannels(joint, values + slice);
            slice += joint.channelCount;
            KeyJoint(joint, frame, time);
        }
    }
    ZevFree(values);
    for (int i = 0; i < mJoints.GetCount(); ++i) {
        if (!mJoints[i]->endSite)
            FinishJointCurves(*mJoints[i]);
    }
    return read;
}
