// Acclaim skeletons and scenes: segments into limb nodes with pivots,
// limits and the motion curves; skeleton nodes back into segments for
// writing; segments bound to the nodes a motion is sampled from.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/animation/zev_limits.h"
#include "scene/core/zev_property.h"
#include "scene/formats/motion/zev_asf_document.h"
#include "scene/formats/motion/zev_end_site.h"
#include "scene/formats/motion/zev_motion_export_range.h"
#include "scene/formats/motion/zev_skeleton_curves.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <algorithm>
#include <cstdio>

namespace {

ZevAnimStack* FindAsfTakeStack(ZevScene& scene, const char* takeName)
{
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    return static_cast<ZevAnimStack*>(scene.GetRootProperty().FindSrcObject(stacks, takeName ? takeName : ""));
}

// The property takes the base value; owned curves replace whatever the
// channels of its curve node in the take held.
void AttachAsfCurves(ZevProperty& property, const ZevVector4& base, ZevAnimCurve** curves, ZevAnimStack* stack)
{
    property.Set(ZevToDouble3(base));
    if (!curves[0] && !curves[1] && !curves[2])
        return;
    ZevAnimCurveNode* curveNode = stack ? property.GetCurveNode(stack, true) : nullptr;
    if (!curveNode)
        return;
    for (unsigned int channel = 0; channel < 3; ++channel) {
        curveNode->SetChannelValue(static_cast<int>(channel), base[static_cast<int>(channel)]);
        if (ZevAnimCurve* previous = curveNode->GetCurve(channel)) {
            curveNode->DisconnectFromChannel(previous, channel);
            previous->Destroy();
        }
        if (curves[channel])
            curveNode->ConnectToChannel(curves[channel], channel);
        curves[channel] = nullptr;
    }
}

void AttachSegmentCurves(ZevAsfSegment& segment, ZevNode& node, ZevAnimStack* stack)
{
    AttachAsfCurves(node.LclTranslation, segment.baseTranslation, segment.curves + ZevAsfSegment::eCurveTx, stack);
    AttachAsfCurves(node.LclRotation, segment.baseRotation, segment.curves + ZevAsfSegment::eCurveRx, stack);
}

// Limits of three dofs (x, y, z in that order) onto a node's limits.
void SetAsfLimits(ZevLimits& target, const ZevAsfSegment& segment, const int dofs[3])
{
    bool minActive[3];
    bool maxActive[3];
    ZevDouble3 minimum;
    ZevDouble3 maximum;
    for (int axis = 0; axis < 3; ++axis) {
        const int dof = dofs[axis];
        minActive[axis] = segment.hasLimit[dof][0];
        maxActive[axis] = segment.hasLimit[dof][1];
        minimum[axis] = minActive[axis] ? segment.limits[dof][0] : 0.0;
        maximum[axis] = maxActive[axis] ? segment.limits[dof][1] : 0.0;
    }
    target.SetActive(true);
    target.SetMinActive(minActive[0], minActive[1], minActive[2]);
    target.SetMaxActive(maxActive[0], maxActive[1], maxActive[2]);
    target.SetMin(minimum);
    target.SetMax(maximum);
}

bool AnyAsfBound(const ZevAsfSegment& segment, const int dofs[3])
{
    for (int axis = 0; axis < 3; ++axis) {
        if (segment.hasLimit[dofs[axis]][0] || segment.hasLimit[dofs[axis]][1])
            return true;
    }
    return false;
}

struct AsfNodeOptions {
    ZevScene* scene;
    ZevAnimStack* stack;
    bool limits;
    bool baseTInOffset;
    bool baseRInPreRotation;
};

ZevNode* CreateSegmentNodes(ZevAsfSegment& segment, const AsfNodeOptions& options)
{
    ZevManager* manager = options.scene->GetZevManager();
    segment.SetScene(options.scene);
    ZevNode* node = manager ? ZevCreateLimbNode(*manager, segment.name.Buffer()) : nullptr;
    if (!node)
        return nullptr;
    AttachSegmentCurves(segment, *node, options.stack);

    const ZevAffineMatrix& toParent = segment.parentInverseAxisMatrix;
    if (!segment.parent && options.baseTInOffset)
        segment.offset = segment.rotationOffset;
    const ZevVector4 rotationOffset = toParent.TransformPoint(segment.offset);
    const ZevVector4 preRotation = (toParent * segment.axisMatrix).GetEulerRotation(0);
    node->SetRotationActive(true);
    node->SetRotationOrder(ZevNode::kSourcePivot, segment.GetRotationOrder());
    if (options.baseTInOffset)
        node->SetRotationOffset(ZevNode::kSourcePivot, rotationOffset);
    if (options.baseRInPreRotation)
        node->SetPreRotation(ZevNode::kSourcePivot, preRotation);

    if (options.limits) {
        const int translationDofs[3] = {zev_asf::eTx, zev_asf::eTy, zev_asf::eTz};
        const int rotationDofs[3] = {zev_asf::eRx, zev_asf::eRy, zev_asf::eRz};
        if (options.baseTInOffset && AnyAsfBound(segment, translationDofs))
            SetAsfLimits(node->GetTranslationLimits(), segment, translationDofs);
        if (options.baseRInPreRotation && AnyAsfBound(segment, rotationDofs))
            SetAsfLimits(node->GetRotationLimits(), segment, rotationDofs);
    }

    for (ZevAsfSegment* child : segment.children) {
        if (ZevNode* childNode = CreateSegmentNodes(*child, options))
            node->AddChild(childNode);
    }
    if (segment.children.GetCount() == 0 && segment.length > 0.0) {
        const ZevString endName = segment.name + "_End";
        if (ZevNode* end = ZevCreateLimbNode(*manager, endName.Buffer())) {
            const ZevVector4 tip = segment.inverseAxisMatrix.TransformPoint(segment.boneVector);
            if (options.baseTInOffset)
                end->SetRotationOffset(ZevNode::kSourcePivot, tip);
            else
                end->LclTranslation.Set(ZevToDouble3(tip));
            node->AddChild(end);
        }
    }
    return node;
}

ZevNode* FindSkeletonChild(ZevNode& node, const char* name)
{
    ZevNode* child = node.FindChild(name, false);
    return child && child->GetSkeleton() ? child : nullptr;
}

// Each segment onto the skeleton child of its name below the current node,
// or onto new nodes there.
void MergeSegment(ZevAsfSegment& segment, ZevNode& current, const AsfNodeOptions& options)
{
    ZevNode* node = FindSkeletonChild(current, segment.name.Buffer());
    if (!node) {
        if (ZevNode* created = CreateSegmentNodes(segment, options))
            current.AddChild(created);
        return;
    }
    segment.SetScene(options.scene);
    AttachSegmentCurves(segment, *node, options.stack);
    for (ZevAsfSegment* child : segment.children)
        MergeSegment(*child, *node, options);
}

ZevVector4 ComponentProduct(const ZevVector4& a, const ZevVector4& b)
{
    return ZevVector4(a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]);
}

ZevAffineMatrix XyzRotation(const ZevVector4& angles) { return zev_asf::RotationOfPlacedAngles(angles, 0); }

void ReadNodePivotsAndCurveNodes(ZevAsfSegment& segment, ZevNode& node)
{
    segment.boundNode = &node;
    segment.rotationOffset = node.GetRotationOffset(ZevNode::kSourcePivot);
    segment.preRotation = node.GetPreRotation(ZevNode::kSourcePivot);
    segment.postRotation = node.GetPostRotation(ZevNode::kSourcePivot);
    segment.boundTranslation = ZevToVector4(node.LclTranslation.Get());
    segment.boundRotation = ZevToVector4(node.LclRotation.Get());
    segment.translationNode = node.LclTranslation.GetCurveNode(false);
    segment.rotationNode = node.LclRotation.GetCurveNode(false);
    segment.scalingNode = node.LclScaling.GetCurveNode(false);
}

int NodeRotationOrder(ZevNode& node)
{
    int order = 0;
    node.GetRotationOrder(ZevNode::kSourcePivot, order);
    return order >= 0 && order < 6 ? order : 0;
}

void SetRotationDofs(ZevAsfSegment& segment, int order)
{
    int rotation[3];
    zev_asf::RotationDofsOfOrder(order, rotation);
    for (int i = 0; i < 3 && segment.dofCount < ZevAsfSegment::kMaxDofs; ++i)
        segment.dofs[segment.dofCount++] = rotation[i];
}

void LimitsIntoDofs(ZevAsfSegment& segment, const ZevLimits& limits, const int dofs[3])
{
    bool minActive[3];
    bool maxActive[3];
    limits.GetMinActive(minActive[0], minActive[1], minActive[2]);
    limits.GetMaxActive(maxActive[0], maxActive[1], maxActive[2]);
    for (int axis = 0; axis < 3; ++axis) {
        const int dof = dofs[axis];
        segment.hasLimit[dof][0] = minActive[axis];
        segment.hasLimit[dof][1] = maxActive[axis];
        segment.limits[dof][0] = limits.GetMin()[axis];
        segment.limits[dof][1] = limits.GetMax()[axis];
    }
}

// The frames the motion is sampled at.
struct AsfSampledFrames {
    ZevTime start;
    ZevTime step;
    int count = 0;
};

// A still joint's translation differs from its rest by the rounding of its
// single-precision keys and its pivots' arithmetic at most: far less than
// this part of its length (a cm or less), which a bone may drop unseen.
constexpr double kStillTranslation = 1e-5;

// The translation a motion writes for the node (its local translation, under
// its parent's scaling) at the time.
ZevVector4 WrittenTranslation(ZevNode& node, const ZevTime& time)
{
    ZevVector4 translation = node.EvaluateLocalTransform(time).GetTranslation();
    if (ZevNode* parent = node.GetParent())
        translation = ComponentProduct(translation, parent->EvaluateLocalScaling(time));
    translation[3] = 0.0;
    return translation;
}

// Whether the node's translation leaves its rest (its value at time 0) at
// any of the frames.
bool TranslationMoves(ZevNode& node, const AsfSampledFrames& frames)
{
    const ZevVector4 rest = WrittenTranslation(node, ZevTime(0));
    const double tolerance = kStillTranslation * std::max(1.0, rest.Length());
    ZevTime time = frames.start;
    for (int frame = 0; frame < frames.count; ++frame) {
        if ((WrittenTranslation(node, time) - rest).Length() > tolerance)
            return true;
        time += frames.step;
    }
    return false;
}

class AsfSceneWalk {
public:
    AsfSceneWalk(ZevAsfSegment& root, bool translation, bool writeDefault, double lengthUnit,
                 const AsfSampledFrames& frames)
        : mRoot(root), mTranslation(translation), mWriteDefault(writeDefault), mLengthUnit(lengthUnit),
          mFrames(frames)
    {
    }

    void SegmentsFromNodes(ZevNode& node, ZevAsfSegment& segment, const ZevVector4& scale);

private:
    ZevVector4 ChildOffset(ZevNode& child) const;
    void SetUp(ZevAsfSegment& segment, const ZevVector4& vector, const ZevVector4& rotation,
               const ZevVector4& scale) const;
    static void HangBelow(ZevAsfSegment& parent, ZevAsfSegment& child);
    void FillFromNode(ZevAsfSegment& segment, ZevNode& node) const;

    ZevAsfSegment& mRoot;
    bool mTranslation;
    bool mWriteDefault;
    double mLengthUnit;
    AsfSampledFrames mFrames;
};

// Where the child's transform puts it at time 0, its rest translation
// included whatever the write-default flag: most scenes (BVH, COLLADA, ZEV)
// hold a joint's offset there, not in the rotation offset, and their bones
// would be written 0 long. The motion is written relative to it.
ZevVector4 AsfSceneWalk::ChildOffset(ZevNode& child) const
{
    ZevVector4 offset = child.EvaluateLocalTransform(ZevTime(0)).GetTranslation();
    offset[3] = 0.0;
    return offset;
}

void AsfSceneWalk::SetUp(ZevAsfSegment& segment, const ZevVector4& vector, const ZevVector4& rotation,
                         const ZevVector4& scale) const
{
    segment.axisMatrix = segment.parentAxisMatrix * XyzRotation(rotation);
    segment.inverseAxisMatrix = segment.axisMatrix.Inverse();
    segment.axisOrder = 0;
    segment.axisAngles = segment.axisMatrix.GetEulerRotation(0);
    ZevVector4 scaled = ComponentProduct(vector, scale);
    scaled[3] = 0.0;
    segment.boneVector = segment.axisMatrix.TransformPoint(scaled);
    segment.boneVector[3] = 0.0;
    segment.direction = segment.boneVector;
    segment.direction.Normalize();
    segment.length = segment.boneVector.Length() * mLengthUnit / 2.54;
}

void AsfSceneWalk::HangBelow(ZevAsfSegment& parent, ZevAsfSegment& child)
{
    parent.AddChild(&child);
    child.offset = parent.boneVector;
    child.parentAxisMatrix = parent.axisMatrix;
    child.parentInverseAxisMatrix = parent.inverseAxisMatrix;
}

void AsfSceneWalk::FillFromNode(ZevAsfSegment& segment, ZevNode& node) const
{
    ReadNodePivotsAndCurveNodes(segment, node);
    // A joint whose translation moves keeps its motion in translation dofs
    // even when the option leaves them out; one that stays at its rest over
    // the frames has it in its bone (curves whose keys hold one value, as
    // a file's position channels give every joint, do not move it).
    if (mTranslation || TranslationMoves(node, mFrames)) {
        for (int dof = zev_asf::eTx; dof <= zev_asf::eTz; ++dof)
            segment.dofs[segment.dofCount++] = dof;
    }
    SetRotationDofs(segment, NodeRotationOrder(node));
    if (mTranslation) {
        const int translationDofs[3] = {zev_asf::eTx, zev_asf::eTy, zev_asf::eTz};
        LimitsIntoDofs(segment, node.GetTranslationLimits(), translationDofs);
    }
    const int rotationDofs[3] = {zev_asf::eRx, zev_asf::eRy, zev_asf::eRz};
    LimitsIntoDofs(segment, node.GetRotationLimits(), rotationDofs);
}

void AsfSceneWalk::SegmentsFromNodes(ZevNode& node, ZevAsfSegment& segment, const ZevVector4& scale)
{
    ZevArray<ZevNode*> skeletonChildren;
    for (int i = 0; i < node.GetChildCount(); ++i) {
        ZevNode* child = node.GetChild(i);
        if (child && child->GetSkeleton())
            skeletonChildren.Add(child);
    }
    const ZevVector4 runningScale = ComponentProduct(ZevToVector4(node.LclScaling.Get()), scale);
    const int count = skeletonChildren.GetCount();
    const ZevVector4 zero(0.0, 0.0, 0.0, 0.0);

    // The root's bone is its position, so children it does not start at
    // hang below a dummy, however many they are.
    bool dummy = false;
    if (count > 0) {
        const ZevVector4 first = ChildOffset(*skeletonChildren[0]);
        for (int i = 1; i < count && !dummy; ++i)
            dummy = ChildOffset(*skeletonChildren[i]) != first;
        dummy = dummy || (&segment == &mRoot && first != zero);
    }

    ZevVector4 rotation = zero;
    if (count > 0) {
        const ZevVector4 vector = dummy ? zero : ChildOffset(*skeletonChildren[0]);
        if (&segment != &mRoot) {
            // The node's rest orientation (its rotation values at 0): the
            // post-rotation belongs to it as much as the pre-rotation, or
            // the bones would point where the rest pose does not.
            const ZevAffineMatrix pre = XyzRotation(node.GetPreRotation(ZevNode::kSourcePivot));
            const ZevAffineMatrix post = XyzRotation(node.GetPostRotation(ZevNode::kSourcePivot));
            ZevAffineMatrix local;
            if (mWriteDefault)
                local = zev_asf::RotationOfPlacedAngles(node.EvaluateLocalRotation(ZevTime(0)), NodeRotationOrder(node));
            rotation = (pre * local * post.Inverse()).GetEulerRotation(0);
        }
        SetUp(segment, vector, rotation, runningScale);
        if (&segment == &mRoot) {
            segment.boneVector = node.GetRotationOffset(ZevNode::kSourcePivot);
            segment.axisAngles = node.GetPreRotation(ZevNode::kSourcePivot);
        }
    }

    for (ZevNode* child : skeletonChildren) {
        ZevAsfSegment* childSegment = ZevAsfSegment::Create(child->GetName());
        if (!childSegment)
            return;
        ZevAsfSegment* above = &segment;
        if (dummy) {
            const ZevString dummyName = ZevString(child->GetName()) + "Dummy";
            ZevAsfSegment* between = ZevAsfSegment::Create(dummyName.Buffer());
            if (!between) {
                childSegment->DestroyAndFree();
                return;
            }
            between->dummy = true;
            HangBelow(segment, *between);
            SetUp(*between, ChildOffset(*child), rotation, runningScale);
            above = between;
        }
        HangBelow(*above, *childSegment);
        childSegment->endSite = ZevIsEndSiteNode(*child);
        FillFromNode(*childSegment, *child);
        SegmentsFromNodes(*child, *childSegment, runningScale);
    }
}

// Segments looked up by name below the node; a segment without a node
// binds its children below the same node.
void BindSegment(ZevAsfSegment& segment, ZevNode& below)
{
    for (ZevAsfSegment* child : segment.children) {
        ZevNode* node = below.FindChild(child->name.Buffer(), true);
        if (!node) {
            BindSegment(*child, below);
            continue;
        }
        child->parentAxisMatrix = segment.axisMatrix;
        child->parentInverseAxisMatrix = segment.inverseAxisMatrix;
        ReadNodePivotsAndCurveNodes(*child, *node);
        BindSegment(*child, *node);
    }
}

} // namespace

ZevNode* ZevAsfDocument::CreateNodes(ZevScene& scene, const char* takeName, bool limits, bool baseTInOffset,
                                     bool baseRInPreRotation)
{
    if (!mRoot)
        return nullptr;
    const AsfNodeOptions options{&scene, FindAsfTakeStack(scene, takeName), limits, baseTInOffset,
                                 baseRInPreRotation};
    return CreateSegmentNodes(*mRoot, options);
}

void ZevAsfDocument::MergeIntoScene(ZevScene& scene, ZevNode& parent, const char* takeName, bool limits,
                                    bool baseTInOffset, bool baseRInPreRotation)
{
    if (!mRoot)
        return;
    const AsfNodeOptions options{&scene, FindAsfTakeStack(scene, takeName), limits, baseTInOffset,
                                 baseRInPreRotation};
    ZevNode* existing = parent.FindChild(mRoot->name.Buffer(), true);
    if (existing && existing->GetParent()) {
        MergeSegment(*mRoot, *existing->GetParent(), options);
        return;
    }
    if (ZevNode* created = CreateSegmentNodes(*mRoot, options)) {
        parent.AddChild(created);
        // Curve nodes are made only for nodes in the scene: the curves the
        // new nodes could not take yet are attached now.
        MergeSegment(*mRoot, parent, options);
    }
}

void ZevAsfDocument::SetMotionFrames(const ZevTime& start, const ZevTime& step, int count)
{
    mFramesSet = true;
    mFramesStart = start;
    mFramesStep = step;
    mFrameCount = count;
}

bool ZevAsfDocument::BuildFromScene(ZevNode& rootNode, bool translation, const ZevVector4& scale, bool writeDefault)
{
    SetName("ASF");
    lengthUnit = 1.0;
    ZevAsfSegment* root = ZevAsfSegment::Create("root");
    if (!root)
        return false;
    SetRoot(root);
    for (int dof = zev_asf::eTx; dof <= zev_asf::eTz; ++dof)
        root->dofs[root->dofCount++] = dof;
    SetRotationDofs(*root, NodeRotationOrder(rootNode));
    ReadNodePivotsAndCurveNodes(*root, rootNode);
    AsfSampledFrames frames{mFramesStart, mFramesStep, mFrameCount};
    if (!mFramesSet) {
        if (ZevScene* scene = static_cast<ZevScene*>(rootNode.GetScene())) {
            const ZevMotionExportRange range = ZevGetMotionExportRange(nullptr, *scene, 30.0);
            frames = AsfSampledFrames{range.start, range.step, range.count};
        }
    }
    AsfSceneWalk walk(*root, translation, writeDefault, lengthUnit, frames);
    walk.SegmentsFromNodes(rootNode, *root, scale);
    root->PruneEndSegments();
    return true;
}

void ZevAsfDocument::BindToScene(ZevNode& rootNode)
{
    if (!mRoot)
        return;
    ReadNodePivotsAndCurveNodes(*mRoot, rootNode);
    BindSegment(*mRoot, rootNode);
}
