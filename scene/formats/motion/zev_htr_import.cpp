// The scene side of HTR files: segments into limb nodes with end nodes,
// frame blocks into keys relative to the base positions, the rest pose.

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_imported_rotation_settings.h"
#include "scene/animation/zev_limits_utilities.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_matrix.h"
#include "scene/formats/motion/zev_htr_file.h"
#include "scene/formats/motion/zev_motion_line_cursor.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_motion_parallel.h"
#include "scene/formats/motion/zev_skeleton_curves.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char kHtrBaseTInOffset[] = "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseTInOffset";
constexpr const char kHtrBaseRInPrerotation[] =
    "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseRInPrerotation";
// A frame line: a frame number and seven numbers, each with a delimiter.
constexpr long long kHtrFrameLineBytes = 16;
// Frame lines per block, and the fewest worth a thread of their own.
constexpr int kHtrBlockFrames = 4096;
constexpr int kHtrMinimumLinesPerThread = 64;

int HtrParentIndex(const ZevArray<ZevHtrSegment*>& segments, int child)
{
    for (int i = 0; i < segments.GetCount(); ++i) {
        if (std::strcmp(segments[i]->name, segments[child]->parentName) == 0)
            return i;
    }
    return -1;
}

// The parent of every segment, -1 for the root; false with no root, two
// roots, or a segment that is its own ancestor.
bool HtrParentIndices(const ZevArray<ZevHtrSegment*>& segments, ZevArray<int>& parents)
{
    const int count = segments.GetCount();
    parents.SetCount(count);
    int roots = 0;
    for (int i = 0; i < count; ++i) {
        parents[i] = HtrParentIndex(segments, i);
        roots += parents[i] < 0 ? 1 : 0;
    }
    if (roots != 1)
        return false;
    for (int i = 0; i < count; ++i) {
        int walk = i;
        for (int steps = 0; walk >= 0; ++steps) {
            if (steps > count)
                return false;
            walk = parents[walk];
        }
    }
    return true;
}

void PlaceHtrEndNode(ZevNode& end, int boneLengthAxis)
{
    ZevVector4 axis(0.0, 0.0, 0.0, 0.0);
    axis[boneLengthAxis >= 0 && boneLengthAxis < 3 ? boneLengthAxis : 1] = 1.0;
    ZevLimitsUtilities limits(&end);
    limits.SetAuto(ZevLimitsUtilities::eTranslation, false);
    limits.SetAuto(ZevLimitsUtilities::eRotation, false);
    limits.SetEnable(ZevLimitsUtilities::eTranslation, true);
    end.LclTranslation.Set(ZevToDouble3(axis));
    limits.SetDefault(ZevLimitsUtilities::eTranslation, axis);
}

} // namespace

bool ZevHtrFile::BuildScene(ZevManager& manager, ZevScene& scene, ZevNode& parent, const char* takeName)
{
    // The hierarchy is checked whole first: segments may come before their
    // parents, and nothing is made for a file that is refused.
    ZevArray<int> parents;
    if (mSegments.GetCount() == 0 || !HtrParentIndices(mSegments, parents))
        return false;
    const bool translationInOffset = zev_motion_options::GetBool(mIOSettings, kHtrBaseTInOffset, true);
    const bool rotationInPreRotation = zev_motion_options::GetBool(mIOSettings, kHtrBaseRInPrerotation, true);
    ZevAnimStack* stack = ZevPrepareMotionTake(scene, takeName);
    for (int i = 0; i < mSegments.GetCount(); ++i)
        mSegments[i]->node = ZevCreateLimbNode(manager, mSegments[i]->name);
    for (int i = 0; i < mSegments.GetCount(); ++i) {
        ZevHtrSegment& segment = *mSegments[i];
        if (!segment.node)
            return false;
        (parents[i] < 0 ? &parent : mSegments[parents[i]]->node)->AddChild(segment.node);
        const ZevVector4 rotation = segment.baseRotation.GetRotation();
        if (translationInOffset)
            segment.node->SetRotationOffset(0, segment.baseTranslation);
        else
            segment.node->LclTranslation.Set(ZevToDouble3(segment.baseTranslation));
        if (rotationInPreRotation) {
            segment.node->SetRotationActive(true);
            segment.node->SetPreRotation(0, rotation);
        } else {
            segment.node->LclRotation.Set(ZevToDouble3(rotation));
        }
        segment.curveNodes[0] = ZevGetChannelCurves(segment.node->LclTranslation, stack, segment.curves);
        segment.curveNodes[1] = ZevGetChannelCurves(segment.node->LclRotation, stack, segment.curves + 3);
        segment.curveNodes[2] = ZevGetChannelCurves(segment.node->LclScaling, stack, segment.curves + 6);
    }
    for (int i = 0; i < mSegments.GetCount(); ++i) {
        ZevHtrSegment& segment = *mSegments[i];
        if (segment.node->GetChildCount() > 0)
            continue;
        char name[ZevHtrSegment::kNameSize + 8];
        std::snprintf(name, sizeof(name), "%s_End", segment.name);
        ZevNode* end = ZevCreateLimbNode(manager, name);
        if (!end)
            return false;
        segment.node->AddChild(end);
        PlaceHtrEndNode(*end, mBoneLengthAxis);
    }
    return true;
}

int ZevHtrFile::ReadFrameLine(const ZevHtrSegment& segment, const char* line, ZevVector4& translation,
                              ZevVector4& keyed) const
{
    ZevMotionLineCursor cursor(*this, line);
    int frameNumber = 0;
    ZevVector4 angles;
    double scale = 0.0;
    if (!cursor.ReadInt(frameNumber) || !cursor.ReadVector(translation, mLengthFactor / mScaleFactor))
        return 1;
    if (!cursor.ReadVector(angles, mAngleFactor))
        return 2;
    if (!cursor.ReadDouble(scale))
        return 3;
    if (!mBaseTInOffset) {
        for (int axis = 0; axis < 3; ++axis)
            translation[axis] += segment.baseTranslation[axis];
    }
    ZevAffineMatrix rotation = EulerMatrix(angles);
    if (!mBaseRInPreRotation)
        rotation = segment.baseRotation * rotation;
    keyed = rotation.GetRotationOnly();
    if (mPosePass) {
        // The pose pass, done here rather than in a second pass over the
        // keys: the key's single-precision angles re-expressed through its
        // local matrix. On an identity matrix SetRotation comes to the
        // rotation rows alone (unit scaling, no translation), without
        // decomposing first.
        ZevAffineMatrix local;
        local.SetRotationOnly(ZevVector4(static_cast<float>(keyed[0]), static_cast<float>(keyed[1]),
                                         static_cast<float>(keyed[2]), 0.0));
        keyed = local.GetRotation();
    }
    return 0;
}

bool ZevHtrFile::ReadFrameBlock(ZevHtrSegment*& segment, int count, const ZevTime& start, const ZevTime& period)
{
    char word[ZevHtrSegment::kNameSize];
    if (!ReadWord(word, ZevHtrSegment::kNameSize - 1))
        return Fail("Can't read frame name");
    segment = nullptr;
    const size_t length = std::strlen(word);
    for (int i = 0; i < mSegments.GetCount() && !segment; ++i) {
        const char* name = mSegments[i]->name;
        const size_t nameLength = std::strlen(name);
        if (length == nameLength + 2 && word[0] == '[' && word[length - 1] == ']' &&
            std::strncmp(word + 1, name, nameLength) == 0)
            segment = mSegments[i];
    }
    if (!segment)
        return false;
    const int capacity = ZevLinesThatFit(GetStream(), kHtrFrameLineBytes);
    ZevOpenKeyedCurves(segment->curves, 9, count < capacity ? count : capacity);
    // Lines go in blocks: copied, then read and turned into key values on
    // several threads (frames are independent), then keyed here in order.
    static const char* const kFrameFailures[] = {"", "Can't read frame translation", "Can't read frame rotation",
                                                 "Can't read frame scaling"};
    const int blockFrames = count < kHtrBlockFrames ? (count > 0 ? count : 1) : kHtrBlockFrames;
    ZevArray<ZevVector4> translations;
    ZevArray<ZevVector4> rotations;
    ZevArray<int> failures;
    bool read = translations.SetCountForOverwrite(blockFrames) && rotations.SetCountForOverwrite(blockFrames) &&
                failures.SetCountForOverwrite(blockFrames);
    int keyed = 0;
    while (read && keyed < count) {
        const int wanted = count - keyed < blockFrames ? count - keyed : blockFrames;
        const int copied = ReadLines(mFrameLines, wanted);
        std::atomic<int> firstFailure{copied};
        ZevMotionParallelFor(copied, kHtrMinimumLinesPerThread, [&](int begin, int end) {
            for (int j = begin; j < end; ++j) {
                failures[j] = ReadFrameLine(*segment, mFrameLines.GetLine(j), translations[j], rotations[j]);
                if (failures[j] != 0) {
                    int seen = firstFailure.load();
                    while (j < seen && !firstFailure.compare_exchange_weak(seen, j)) {
                    }
                    return;
                }
            }
        });
        const int complete = firstFailure.load();
        for (int j = 0; j < complete; ++j) {
            const ZevTime time(start.Get() + period.Get() * (keyed + j));
            for (int axis = 0; axis < 3; ++axis) {
                ZevSetMotionKey(segment->curves[axis], keyed + j, time, translations[j][axis]);
                ZevSetMotionKey(segment->curves[3 + axis], keyed + j, time, rotations[j][axis]);
            }
        }
        keyed += complete;
        if (complete < copied) {
            ErrorAtLine(mFrameLines.GetLineNumber(complete), "%s", kFrameFailures[failures[complete]]);
            read = false;
        } else if (copied < wanted) {
            read = false;
        }
    }
    // Scaling is keyed at one for every frame line read, a curve at a time
    // rather than beside the other six keys of each line.
    for (int axis = 6; axis < 9; ++axis) {
        for (int j = 0; j < keyed; ++j)
            ZevSetMotionKey(segment->curves[axis], j, ZevTime(start.Get() + period.Get() * j), 1.0);
    }
    for (int j = count; read && j < mFrameCount; ++j)
        read = NextLine();
    ZevCloseKeyedCurves(segment->curves, 9);
    return read;
}

void ZevHtrFile::FinishSegmentCurves(ZevHtrSegment& segment)
{
    ZevFilterImportedRotation(segment.curves + 3);
    if (ZevGetConstantKeyReduction()) {
        ZevReduceConstantKeys(segment.curves, nullptr);
        ZevReduceConstantKeys(segment.curves + 3, nullptr);
    }
    for (int kind = 0; kind < 3; ++kind) {
        ZevAnimCurveNode* curveNode = segment.curveNodes[kind];
        for (int axis = 0; curveNode && axis < 3; ++axis) {
            ZevAnimCurve* curve = segment.curves[kind * 3 + axis];
            if (curve && curve->GetKFCurve())
                curveNode->SetChannelValue(axis, static_cast<double>(curve->GetKFCurve()->GetValue()));
        }
    }
}

bool ZevHtrFile::ReadFrames(ZevNode& /*parent*/)
{
    namespace options = zev_motion_options;
    if (mDataType != 0)
        return false;
    const int count = ZevImportFrameCount(mIOSettings, mFrameCount);
    const ZevTime start = options::GetTime(mIOSettings, options::kImportStart, ZevTime());
    const ZevTime period = options::FramePeriod(mIOSettings, false, mFrameRate);
    mBaseTInOffset = options::GetBool(mIOSettings, kHtrBaseTInOffset, true);
    mBaseRInPreRotation = options::GetBool(mIOSettings, kHtrBaseRInPrerotation, true);
    for (int i = 0; i < mSegments.GetCount(); ++i) {
        if (i > 0 && !NextLine())
            return false;
        ZevHtrSegment* segment = nullptr;
        if (!ReadFrameBlock(segment, count, start, period))
            return false;
    }
    for (int i = 0; i < mSegments.GetCount(); ++i)
        FinishSegmentCurves(*mSegments[i]);
    return true;
}

bool ZevHtrFile::CreateRestPose(ZevManager& manager, ZevScene& scene, const char* name)
{
    char poseName[ZevHtrSegment::kNameSize + 16];
    std::snprintf(poseName, sizeof(poseName), "%s_RESTPOSE", name);
    ZevPose* pose = ZevPose::Create(&manager, poseName);
    if (!pose)
        return false;
    for (int i = 0; i < mSegments.GetCount(); ++i) {
        const ZevHtrSegment& segment = *mSegments[i];
        const ZevMatrix matrix(segment.baseTranslation, segment.baseRotation.GetRotation(),
                               ZevVector4(1.0, 1.0, 1.0, 0.0));
        if (!segment.node || pose->Add(segment.node, matrix, true, true) == -1)
            return false;
    }
    return scene.AddPose(pose);
}

ZevPose* ZevHtrFile::FindRestPose(ZevScene& scene, const char* name)
{
    char poseName[ZevHtrSegment::kNameSize + 16];
    std::snprintf(poseName, sizeof(poseName), "%s_RESTPOSE", name);
    for (int i = 0; i < scene.GetPoseCount(); ++i) {
        ZevPose* pose = scene.GetPose(i);
        if (pose && std::strcmp(pose->GetName(), poseName) == 0)
            return pose;
    }
    return nullptr;
}
