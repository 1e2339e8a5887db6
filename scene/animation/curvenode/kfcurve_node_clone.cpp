// Clones and copies of curve-node trees, with and without their layer chains.

#include "scene/animation/curvenode/kfcurve_node.h"

#include "scene/animation/kfcurve.h"

KFCurveNode* KFCurveNode::Clone(bool instance, bool copyCurves, bool emptyCurves, int layerId)
{
    // An id of -1 keeps the node's own. The resolved id is passed down to the children, so the
    // whole cloned tree lies in one layer. The rest of this node's layer chain is not followed.
    const int resolvedId = layerId == -1 ? mLayerId : layerId;
    KFCurveNode* clone = nullptr;
    if (instance) {
        clone = CreateInstance(this);
    } else {
        clone = new KFCurveNode(GetName(), GetUserName(), GetType(), mLayerType, resolvedId);
        clone->mLockCount = mLockCount;
        clone->SetQuaternionInterpolation(mQuaternionInterpolation);
        clone->SetRotationOrder(static_cast<int>(mRotationOrder));
        // Only the tagged bit comes from the source; the other flags stay as the constructor set
        // them.
        clone->mFlags = (clone->mFlags & ~kTaggedFlag) | (mFlags & kTaggedFlag);
        clone->ResetCandidates(0, true);
        clone->mBaseLayerNode->Notify(KFCurveNodeChange::Layers);
        // A clone outside the base layer shares the source's base node. The Notify above runs
        // first and so goes to the base the clone was built with.
        if (resolvedId != 0)
            clone->mBaseLayerNode = mBaseLayerNode;
    }
    if (mCurve) {
        // Copying wins if both flags are set. With neither, no curve is assigned here.
        if (copyCurves)
            clone->mCurve = mCurve->Copy();
        else if (emptyCurves)
            clone->mCurve = KFCurve::Create();
    }
    for (KFCurveNode* child : mChildren)
        clone->AddChild(child->Clone(instance, copyCurves, emptyCurves, resolvedId));
    return clone;
}

KFCurveNode* KFCurveNode::CloneRange(ZevTime start, ZevTime stop)
{
    KFCurveNode* clone = new KFCurveNode(GetName(), GetUserName(), GetType(), mLayerType, mLayerId);
    clone->CopyCandidateFrom(*this);
    if (mCurve)
        clone->mCurve = mCurve->Copy(start, stop);
    for (KFCurveNode* child : mChildren) {
        KFCurveNode* childClone = child->CloneRange(start, stop);
        // Layer chains of the children are copied, but this node's own chain is left to
        // CloneRangeWithLayers or to the parent's call.
        childClone->CopyLayerChainRange(*child, start, stop);
        clone->AddChild(childClone);
    }
    return clone;
}

KFCurveNode* KFCurveNode::CloneRangeWithLayers(ZevTime start, ZevTime stop)
{
    KFCurveNode* clone = CloneRange(start, stop);
    clone->CopyLayerChainRange(*this, start, stop);
    return clone;
}

// Appends a copy of every layer node of the source's chain (same id, same
// flags, the keys of the range) to this node's chain.
void KFCurveNode::CopyLayerChainRange(KFCurveNode& source, ZevTime start, ZevTime stop)
{
    // Copies go after any layers already present and keep the source's order. Ids are not
    // compared, so a target that already has layers could end up with an unsorted chain.
    KFCurveNode* tail = this;
    while (tail->mNextLayer)
        tail = tail->mNextLayer;
    for (KFCurveNode* layer = source.mNextLayer; layer; layer = layer->mNextLayer) {
        KFCurveNode* copy = layer->CloneRange(start, stop);
        copy->mFlags = layer->mFlags;
        // The copy still refers to its own base, so it and its whole subtree are tied to this node
        // instead.
        copy->mBaseLayerNode = this;
        copy->LinkLayerChildrenToBase(this);
        tail->mNextLayer = copy;
        tail = copy;
    }
}

// The children of a layer node belong to the matching children of the base.
void KFCurveNode::LinkLayerChildrenToBase(KFCurveNode* base)
{
    for (int i = 0; i < GetChildCount(); ++i) {
        KFCurveNode* baseChild = base ? base->GetChild(i) : nullptr;
        // Children are paired by index; one without a partner keeps its base link, and so does
        // everything below it.
        if (!baseChild)
            continue;
        GetChild(i)->mBaseLayerNode = baseChild;
        GetChild(i)->LinkLayerChildrenToBase(baseChild);
    }
}

void KFCurveNode::CopyFrom(KFCurveNode& other, bool moveCurves)
{
    if (&other == this)
        return;
    CopyCandidateFrom(other);
    // A source without a curve leaves this node's curve in place.
    if (other.mCurve) {
        if (moveCurves) {
            KFCurve* moved = other.mCurve;
            // The source lets go before SetCurve takes over, so the curve never belongs to two
            // nodes.
            other.mCurve = nullptr;
            other.Notify(KFCurveNodeChange::Curve);
            SetCurve(moved, true);
        } else if (mCurve) {
            // The existing curve object is kept and its content replaced, so pointers to it stay
            // valid.
            mCurve->CopyFrom(*other.mCurve, true);
        } else {
            SetCurve(other.mCurve->Copy(), true);
        }
    }
    SetLayerType(other.mLayerType);
    // Only children both nodes have are copied: with 4 here and 3 in the source, the fourth stays
    // unchanged and none is added or removed.
    const int count = GetChildCount() < other.GetChildCount() ? GetChildCount() : other.GetChildCount();
    for (int i = 0; i < count; ++i) {
        GetChild(i)->CopyFrom(*other.GetChild(i), moveCurves);
        GetChild(i)->CopyLayers(*other.GetChild(i), moveCurves);
    }
}

void KFCurveNode::CopyFromWithLayers(KFCurveNode& other, bool moveCurves)
{
    // CopyFrom already brings the children's layers along; this node's own layers are added only
    // here.
    CopyFrom(other, moveCurves);
    CopyLayers(other, moveCurves);
}
