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
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_skeleton_curves.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// ReadFrames asks for the same two options with the same default of true. Node placement here and
// key values there have to follow one answer: a base put into the offset or pre-rotation is left
// out of the keys, and a base put into the local values is worked into each key.
constexpr const char kHtrBaseTInOffset[] = "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseTInOffset";
constexpr const char kHtrBaseRInPrerotation[] =
    "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseRInPrerotation";

int HtrParentIndex(const ZevArray<ZevHtrSegment*>& segments, int child)
{
    // The first segment with the wanted name wins. A parent name that no segment carries also
    // gives -1, so a misspelled parent is counted as one more root by HtrParentIndices.
    for (int i = 0; i < segments.GetCount(); ++i) {
        if (segments[i]->name == segments[child]->parentName)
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
        // A chain without a loop reaches the root in at most count steps, so more steps mean a
        // cycle. The root count alone would miss it: with root A and with B and C naming each
        // other, roots is 1, but the walk from B goes on until steps is 4, above the count of 3,
        // and the file is refused.
        for (int steps = 0; walk >= 0; ++steps) {
            if (steps > count)
                return false;
            walk = parents[walk];
        }
    }
    return true;
}

// The end of a leaf segment's bone: its length along the bone length axis
// (a length that is no number, or below 0, puts it on the joint).
void PlaceHtrEndNode(ZevNode& end, int boneLengthAxis, double boneLength)
{
    ZevVector4 axis(0.0, 0.0, 0.0, 0.0);
    const double length = std::isfinite(boneLength) && boneLength > 0.0 ? boneLength : 0.0;
    // An axis index outside 0 to 2 falls back to 1, the Y axis, so the write stays within the
    // three coordinates. The same vector then serves as the local translation and as the default
    // of the translation limits.
    axis[boneLengthAxis >= 0 && boneLengthAxis < 3 ? boneLengthAxis : 1] = length;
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
    if (mSegments.GetCount() == 0)
        return RefuseAtLine(0, "the hierarchy holds no segment");
    if (!HtrParentIndices(mSegments, parents))
        return RefuseAtLine(0, "the hierarchy has no single root segment, or a segment is its own ancestor");
    const bool translationInOffset = zev_motion_options::GetBool(mIOSettings, kHtrBaseTInOffset, true);
    const bool rotationInPreRotation = zev_motion_options::GetBool(mIOSettings, kHtrBaseRInPrerotation, true);
    ZevAnimStack* stack = ZevPrepareMotionTake(scene, takeName);
    // Nodes are made in a pass of their own, because the next loop may link a segment to a parent
    // that stands further down in the list.
    for (int i = 0; i < mSegments.GetCount(); ++i)
        mSegments[i]->node = ZevCreateLimbNode(manager, mSegments[i]->name);
    for (int i = 0; i < mSegments.GetCount(); ++i) {
        ZevHtrSegment& segment = *mSegments[i];
        if (!segment.node)
            return false;
        (parents[i] < 0 ? &parent : mSegments[parents[i]]->node)->AddChild(segment.node);
        const ZevVector4 rotation = segment.baseRotation.GetRotation();
        // With both options on, the base rests in the rotation offset and the pre-rotation, and
        // the keys hold motion relative to it. With an option off, the base becomes the local
        // value, and ReadFrameLine adds or multiplies it into every key.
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
        // KeyFrameBlock and FinishSegmentCurves rely on this layout of the nine slots, kind * 3 +
        // axis: slot 4, for instance, is the rotation about Y.
        segment.curveNodes[0] = ZevGetChannelCurves(segment.node->LclTranslation, stack, segment.curves);
        segment.curveNodes[1] = ZevGetChannelCurves(segment.node->LclRotation, stack, segment.curves + 3);
        segment.curveNodes[2] = ZevGetChannelCurves(segment.node->LclScaling, stack, segment.curves + 6);
    }
    // Leaves can only be told once all segments are linked; in the loop above, a segment listed
    // before its children would still look childless and get an end node. End nodes do not enter
    // mSegments, so they receive no curves, keys or place in the rest pose.
    for (int i = 0; i < mSegments.GetCount(); ++i) {
        ZevHtrSegment& segment = *mSegments[i];
        if (segment.node->GetChildCount() > 0)
            continue;
        const ZevString name = segment.name + "_End";
        ZevNode* end = ZevCreateLimbNode(manager, name.Buffer());
        if (!end)
            return false;
        segment.node->AddChild(end);
        PlaceHtrEndNode(*end, mBoneLengthAxis, segment.boneLength);
    }
    return true;
}

// Runs once per segment after its last key is set. The rotation curves are filtered as a group of
// three before keys are reduced, so the reduction judges the final angles. Scaling curves are not
// reduced.
void ZevHtrFile::FinishSegmentCurves(ZevHtrSegment& segment)
{
    ZevFilterImportedRotation(segment.curves + 3);
    if (ZevGetConstantKeyReduction()) {
        ZevReduceConstantKeys(segment.curves, &segment.node->LclTranslation, nullptr);
        ZevReduceConstantKeys(segment.curves + 3, &segment.node->LclRotation, nullptr);
    }
    // The channel values are taken last, from the filtered and reduced curves. A missing curve
    // node or curve is passed over, and that channel keeps its value.
    for (int kind = 0; kind < 3; ++kind) {
        ZevAnimCurveNode* curveNode = segment.curveNodes[kind];
        for (int axis = 0; curveNode && axis < 3; ++axis) {
            ZevAnimCurve* curve = segment.curves[kind * 3 + axis];
            if (curve && curve->GetKFCurve())
                curveNode->SetChannelValue(axis, static_cast<double>(curve->GetKFCurve()->GetValue()));
        }
    }
}

// Needs the nodes BuildScene made; a segment without one ends the work with false, before the pose
// is added to the scene. Each entry is the segment's base position relative to its parent, at unit
// scaling.
bool ZevHtrFile::CreateRestPose(ZevManager& manager, ZevScene& scene, const char* name)
{
    const ZevString poseName = ZevString(name ? name : "") + "_RESTPOSE";
    ZevPose* pose = ZevPose::Create(&manager, poseName.Buffer());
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
    // The name has to be built exactly as in CreateRestPose, or an imported pose is no longer
    // found on export: "HTR:reference" becomes "HTR:reference_RESTPOSE". A null name counts as
    // empty, and the first pose that matches is returned.
    const ZevString poseName = ZevString(name ? name : "") + "_RESTPOSE";
    for (int i = 0; i < scene.GetPoseCount(); ++i) {
        ZevPose* pose = scene.GetPose(i);
        if (pose && std::strcmp(pose->GetName(), poseName.Buffer()) == 0)
            return pose;
    }
    return nullptr;
}
