// The scene side of BVH files: joints into limb nodes, motion lines into keys.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_imported_rotation_settings.h"
#include "scene/animation/zev_limits_utilities.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_quaternion.h"
#include "scene/formats/motion/zev_bvh_file.h"
#include "scene/formats/motion/zev_motion_short_report.h"
#include "scene/formats/motion/zev_motion_line_block.h"
#include "scene/formats/motion/zev_motion_line_cursor.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_motion_parallel.h"
#include "scene/formats/motion/zev_skeleton_curves.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kBvhPositionChannels = 6;
// Below these amounts of work a range stays on the calling thread.
constexpr int kBvhMinimumLinesPerThread = 16;
constexpr int kBvhMinimumTurnsPerThread = 2048;

// Frames per block: at most 1024, and about 4 MB of values.
int BvhBlockFrames(int channelTotal)
{
    const int frames = (4 << 20) / (8 * channelTotal);
    return frames < 16 ? 16 : frames > 1024 ? 1024 : frames;
}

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

// One block of frame lines and what was read and turned from them.
struct BvhFrameBlock : ZevMotionFrameRun {
    ZevArray<double> values;
    // Joint-major: a joint's frames follow each other.
    ZevArray<ZevVector4> translations;
    ZevArray<ZevVector4> rotations;
};

} // namespace

bool ZevBvhFile::BuildScene(ZevManager& manager, ZevScene& scene, ZevNode& parent, const char* takeName)
{
    mStack = ZevPrepareMotionTake(scene, takeName);
    for (int i = 0; i < mJoints.GetCount(); ++i) {
        ZevBvhJoint& joint = *mJoints[i];
        const ZevString name = joint.endSite && joint.parent ? joint.parent->name + "_End" : joint.name;
        joint.node = ZevCreateLimbNode(manager, name.Buffer());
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
        // Only the joints with position channels get translation curves, so
        // the scene holds which joints the file moves.
        if (joint.channelCount == kBvhPositionChannels)
            ZevGetChannelCurves(joint.node->LclTranslation, mStack, joint.curves);
        ZevGetChannelCurves(joint.node->LclRotation, mStack, joint.curves + 3);
        if (joint.parent) {
            SetBvhJointLimits(joint);
        } else {
            // The root's position channels stand in for its offset; the
            // offset is kept as the default translation, as the other
            // joints' are, for a writer to give back.
            ZevLimitsUtilities limits(joint.node);
            limits.SetAuto(ZevLimitsUtilities::eTranslation, false);
            limits.SetDefault(ZevLimitsUtilities::eTranslation, joint.offset);
        }
    }
    return true;
}

int ZevBvhFile::FramesThatFit() const
{
    // A frame line holds at least one character and a delimiter per value
    // (two for a line without values, which would be blank otherwise).
    return ZevLinesThatFit(GetStream(), 2LL * (mChannelTotal > 0 ? mChannelTotal : 1));
}

void ZevBvhFile::ApplyChannels(ZevBvhJoint& joint, const double* values) const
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

void ZevBvhFile::TurnJoint(ZevBvhJoint& joint, const double* values, int index) const
{
    ApplyChannels(joint, values);
    if (index > 0)
        ZevGetContinuousRotation(joint.rotation, joint.previousRotation);
    joint.previousRotation = joint.rotation;
}

void ZevBvhFile::KeyJoint(ZevBvhJoint& joint, int index, const ZevTime& time, const ZevVector4& translation,
                          const ZevVector4& rotation)
{
    if (joint.channelCount == kBvhPositionChannels) {
        for (int axis = 0; axis < 3; ++axis)
            ZevSetMotionKey(joint.curves[axis], index, time, translation[axis]);
    }
    for (int axis = 0; axis < 3; ++axis)
        ZevSetMotionKey(joint.curves[3 + axis], index, time, rotation[axis]);
}

void ZevBvhFile::FinishJointCurves(ZevBvhJoint& joint)
{
    const bool reduce = ZevGetConstantKeyReduction();
    if (joint.channelCount == kBvhPositionChannels) {
        ZevCloseKeyedCurves(joint.curves, 3);
        if (reduce)
            ZevReduceConstantKeys(joint.curves, &joint.node->LclTranslation,
                                  mStack ? joint.node->LclTranslation.GetCurveNode(mStack) : nullptr);
    }
    ZevCloseKeyedCurves(joint.curves + 3, 3);
    ZevFilterImportedRotation(joint.curves + 3);
    if (reduce)
        ZevReduceConstantKeys(joint.curves + 3, &joint.node->LclRotation,
                              mStack ? joint.node->LclRotation.GetCurveNode(mStack) : nullptr);
}

int ZevBvhFile::ReadFrameValues(const ZevMotionLineBlock& lines, double* values) const
{
    const int total = mChannelTotal;
    std::atomic<int> firstShort{lines.GetCount()};
    ZevMotionParallelFor(lines.GetCount(), kBvhMinimumLinesPerThread, [&](int begin, int end) {
        for (int line = begin; line < end; ++line) {
            ZevMotionLineCursor cursor(*this, lines.GetLine(line));
            double* row = values + static_cast<size_t>(line) * static_cast<size_t>(total);
            bool read = true;
            for (int v = 0; read && v < total; ++v)
                read = cursor.ReadDouble(row[v]);
            // A value more than the channels take: which are whose no one
            // can tell.
            if (!read || *cursor.Get()) {
                int seen = firstShort.load();
                while (line < seen && !firstShort.compare_exchange_weak(seen, line)) {
                }
                return;
            }
        }
    });
    return firstShort.load();
}

bool ZevBvhFile::ReadMotion()
{
    namespace options = zev_motion_options;
    const int count = ZevImportFrameCount(mIOSettings, mFrameCount);
    const ZevTime start = options::GetTime(mIOSettings, options::kImportStart, ZevTime());
    // The header refused a frame time no curve can key frames at.
    const ZevTime period = options::FramePeriod(mIOSettings, false, mFrameTime > 0.0 ? 1.0 / mFrameTime : 0.0);
    if (!options::FramesFitKeyTimes(start, period, count))
        return Refuse("the %d frames from %g s, %g s apart, reach beyond the times a curve holds", count,
                      start.GetSeconds(), period.GetSeconds());
    // Key storage never exceeds what the rest of the file can hold.
    const int keyCapacity = count < FramesThatFit() ? count : FramesThatFit();
    // The joints with channels and where their values start in a line.
    ZevArray<ZevBvhJoint*> moving;
    ZevArray<int> slices;
    int slice = 0;
    for (int i = 0; i < mJoints.GetCount(); ++i) {
        ZevBvhJoint& joint = *mJoints[i];
        if (joint.endSite)
            continue;
        if (moving.Add(&joint) < 0 || slices.Add(slice) < 0)
            return false;
        slice += joint.channelCount;
        if (joint.channelCount == kBvhPositionChannels)
            ZevOpenKeyedCurves(joint.curves, 3, keyCapacity);
    }
    for (int i = 0; i < moving.GetCount(); ++i)
        ZevOpenKeyedCurves(moving[i]->curves + 3, 3, keyCapacity);

    // Frames go in blocks: the lines copied here (the toolkit's memory
    // hooks are only called from this thread), their numbers read and the
    // joints turned into plain arrays on other threads while the block
    // before is keyed here, in frame order.
    const int total = mChannelTotal > 0 ? mChannelTotal : 1;
    const int blockFrames = BvhBlockFrames(total);
    const int jointCount = moving.GetCount();
    BvhFrameBlock blocks[2];
    bool read = true;
    for (BvhFrameBlock& block : blocks) {
        read = read && block.values.SetCountForOverwrite(blockFrames * total) &&
               block.translations.SetCountForOverwrite(blockFrames * jointCount) &&
               block.rotations.SetCountForOverwrite(blockFrames * jointCount);
    }
    auto copyLines = [&](BvhFrameBlock& block, int first) {
        block.first = first;
        block.wanted = count - first < blockFrames ? count - first : blockFrames;
        block.copied = ReadLines(block.lines, block.wanted);
    };
    auto turnFrames = [&](BvhFrameBlock& block) {
        block.complete = ReadFrameValues(block.lines, block.values.GetArray());
        // A joint's frames depend on each other (continuity), joints do not.
        const int complete = block.complete;
        const int jointsPerThread = (kBvhMinimumTurnsPerThread + complete - 1) / (complete > 0 ? complete : 1);
        ZevMotionParallelFor(jointCount, jointsPerThread, [&](int begin, int end) {
            for (int j = begin; j < end; ++j) {
                ZevBvhJoint& joint = *moving[j];
                for (int f = 0; f < complete; ++f) {
                    TurnJoint(joint, block.values.GetArray() + static_cast<size_t>(f) * total + slices[j],
                              block.first + f);
                    block.translations[j * blockFrames + f] = joint.translation;
                    block.rotations[j * blockFrames + f] = joint.rotation;
                }
            }
        });
    };
    ZevMotionBackgroundWork turning;
    if (read && count > 0) {
        copyLines(blocks[0], 0);
        if (mChannelsRenamed && !FrameLinesFitTheChannels(blocks[0].lines))
            read = false;
        else
            turning.Start([&] { turnFrames(blocks[0]); });
    }
    for (int current = 0; read && count > 0; current = 1 - current) {
        turning.Wait();
        BvhFrameBlock& block = blocks[current];
        read = block.complete == block.wanted && block.copied == block.wanted;
        if (block.complete < block.copied)
            RefuseFrameLine(block.lines, block.complete, block.first + block.complete);
        else if (!read)
            Refuse("the file ends after %d of the %d frames", block.first + block.complete, count);
        const int next = block.first + block.complete;
        // The next block's joints start from this block's last turns; the
        // keys below read this block's arrays alone.
        const bool more = read && next < count;
        if (more) {
            BvhFrameBlock* following = &blocks[1 - current];
            copyLines(*following, next);
            turning.Start([&turnFrames, following] { turnFrames(*following); });
        }
        for (int f = 0; f < block.complete; ++f) {
            const ZevTime time = zev_motion_options::FrameTime(start, period, block.first + f);
            for (int j = 0; j < jointCount; ++j)
                KeyJoint(*moving[j], block.first + f, time, block.translations[j * blockFrames + f],
                         block.rotations[j * blockFrames + f]);
        }
        if (!more)
            break;
    }
    turning.Wait();
    for (int i = 0; i < moving.GetCount(); ++i)
        FinishJointCurves(*moving[i]);
    if (read && mAnnouncedFrames != mFrameCount) {
        AddReport(ZevMotionShortReport(mAnnouncedFrames, count));
        // Frame lines missing at the end (every line present read, more
        // announced): the file was cut, and the read fails once the lines
        // it holds are keyed. Lines beyond the count are read.
        if (mAnnouncedFrames > mFrameCount && count >= mFrameCount)
            read = Refuse("%d frame%s announced, %d frame line%s read", mAnnouncedFrames,
                          ZevMotionPlural(mAnnouncedFrames), mFrameCount, ZevMotionPlural(mFrameCount));
    }
    return read;
}

bool ZevBvhFile::FrameLinesFitTheChannels(const ZevMotionLineBlock& lines)
{
    if (lines.GetCount() == 0)
        return true;
    ZevMotionLineCursor cursor(*this, lines.GetLine(0));
    int values = 0;
    double value = 0.0;
    while (cursor.ReadDouble(value))
        ++values;
    if (values == mChannelTotal)
        return true;
    return RefuseAtLine(lines.GetLineNumber(0),
                        "the CHANNELS lines name %d channels and disagree with their counts; the frame lines hold "
                        "%d values",
                        mChannelTotal, values);
}

bool ZevBvhFile::RefuseFrameLine(const ZevMotionLineBlock& lines, int index, int frame)
{
    ZevMotionLineCursor cursor(*this, lines.GetLine(index));
    int values = 0;
    double value = 0.0;
    while (values < mChannelTotal && cursor.ReadDouble(value))
        ++values;
    const int line = lines.GetLineNumber(index);
    if (*cursor.Get() && values == mChannelTotal)
        return RefuseAtLine(line, "frame %d holds more than the %d values the CHANNELS name", frame + 1,
                            mChannelTotal);
    if (*cursor.Get())
        return RefuseAtLine(line, "value %d of frame %d is no number", values + 1, frame + 1);
    return RefuseAtLine(line, "frame %d holds %d of the %d values the CHANNELS name", frame + 1, values,
                        mChannelTotal);
}
