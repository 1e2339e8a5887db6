/*
 * Keeps animation channels as a tree and evaluates them into a flat array of doubles. A childless
 * node yields one value from its curve; a node with children yields theirs in order.
 * GetChannelCount walks the tree the same way as Evaluate, so it gives the array size Evaluate
 * needs, which is not checked there. A node owns its children and its curve and destroys them with
 * itself. Apart from the tree, mNext chains nodes, and mReference points to a node whose holders
 * are counted in mUseCount.
 */
#include "scene/animation/kfcurve_node.h"

#include "scene/core/zev_alloc.h"

#include <new>

// The node lives in ZevMalloc memory, so it must end through Destroy and not delete. Null when the
// allocation fails.
KFCurveNode* KFCurveNode::Create(const char* name, const ZevDataType& dataType, int kind, int /*reserved*/)
{
    void* place = ZevMalloc(sizeof(KFCurveNode));
    return place ? new (place) KFCurveNode(name, dataType, kind) : nullptr;
}

KFCurveNode::KFCurveNode(const char* name, const ZevDataType& dataType, int kind)
    : mName(name ? name : ""), mDataType(dataType), mKind(kind)
{
    // Euler rotation channels are what the unroll filters look for.
    if (dataType.IsValid() && dataType == ZevGetBuiltInDataType(ZevBuiltInDataType::LclRotation))
        mLayerType = kEulerRotationLayer;
}

KFCurveNode::~KFCurveNode()
{
    Clear();
    SetReference(nullptr);
}

void KFCurveNode::Destroy()
{
    this->~KFCurveNode();
    ZevFree(this);
}

KFCurveNode* KFCurveNode::Get(int index) const
{
    KFCurveNode* const* child = mChildren.GetAt(index);
    return child ? *child : nullptr;
}

int KFCurveNode::Add(KFCurveNode* child)
{
    if (!child || child == this || child->mParent)
        return -1;
    // A node may not become its own ancestor's child.
    for (const KFCurveNode* up = mParent; up; up = up->mParent)
        if (up == child)
            return -1;
    const int index = mChildren.Add(child);
    // Set only once the list has taken the child, so after a failed add it can still be added
    // elsewhere.
    if (index >= 0)
        child->mParent = this;
    return index;
}

void KFCurveNode::SetRotationOrder(int order)
{
    // The chain may end in null or lead back to this node; the check below ends the walk in the
    // second case.
    for (KFCurveNode* node = this; node; node = node->mNext) {
        node->mRotationOrder = order;
        if (node->mNext == this)
            break;
    }
}

// Null comes back when there was no curve, when this curve is already set, or when the old one was
// destroyed. A non-null result is the old curve, which the node no longer owns.
KFCurve* KFCurveNode::FCurveSet(KFCurve* curve, bool destroyOld)
{
    if (curve == mCurve)
        return nullptr;
    KFCurve* previous = mCurve;
    mCurve = curve;
    if (destroyOld && previous) {
        previous->Destroy();
        return nullptr;
    }
    return previous;
}

bool KFCurveNode::GetCurveTagAndColor(int& tag, float* color) const
{
    if (!mCurve)
        return false;
    tag = mCurve->GetTag();
    mCurve->GetColor(color);
    return true;
}

void KFCurveNode::Clear()
{
    for (KFCurveNode* child : mChildren) {
        child->mParent = nullptr;
        child->Destroy();
    }
    mChildren.Clear();
    FCurveSet(nullptr, true);
}

void KFCurveNode::SetReference(KFCurveNode* reference)
{
    if (reference == mReference)
        return;
    // Counted before the old reference is released: if destroying the old node drops its own hold
    // on the new one, the count does not fall to zero.
    if (reference)
        ++reference->mUseCount;
    KFCurveNode* previous = mReference;
    mReference = reference;
    if (previous && --previous->mUseCount <= 0)
        previous->Destroy();
}

void KFCurveNode::SetQuaternionInterpolation(int mode)
{
    mQuaternionInterpolation = mode;
    mChanged = true;
    for (KFCurveNode* child : mChildren)
        child->SetQuaternionInterpolation(mode);
}

int KFCurveNode::GetChannelCount() const
{
    if (mChildren.IsEmpty())
        return 1;
    int count = 0;
    for (const KFCurveNode* child : mChildren)
        count += child->GetChannelCount();
    return count;
}

int KFCurveNode::Evaluate(double* values, ZevTime time, int* /*lastIndex*/, int /*flags*/)
{
    return values ? EvaluateInto(values, time) : 0;
}

int KFCurveNode::EvaluateInto(double* values, ZevTime time)
{
    if (mChildren.IsEmpty()) {
        if (!mCurve)
            values[0] = 0.0;
        else if (mCurve->KeyGetCount() == 0)
            values[0] = mCurve->GetValue();
        else
            values[0] = mCurve->Evaluate(time);
        return 1;
    }
    int written = 0;
    // With children of 3 and 1 channels, the second starts at values + 3 and the result is 4.
    for (KFCurveNode* child : mChildren)
        written += child->EvaluateInto(values + written, time);
    return written;
}

namespace {

// Counts the keys below node; false as soon as one key's interpolation
// misses the mask.
bool KeysMatch(const KFCurveNode& node, uint32_t mask, int& keyCount)
{
    if (const KFCurve* curve = node.FCurveGet()) {
        const int count = curve->KeyGetCount();
        for (int i = 0; i < count; ++i) {
            // One common bit is enough, so a mask may name several kinds.
            if ((curve->KeyGetInterpolation(i) & mask) == 0)
                return false;
        }
        keyCount += count;
    }
    for (int c = 0; c < node.GetCount(); ++c) {
        if (!KeysMatch(*node.Get(c), mask, keyCount))
            return false;
    }
    return true;
}

} // namespace

bool KFCurveNode::AllKeysMatchInterpolation(uint32_t mask, bool includeChained) const
{
    int keyCount = 0;
    for (const KFCurveNode* node = this; node; node = node->mNext) {
        if (!KeysMatch(*node, mask, keyCount))
            return false;
        if (!includeChained || node->mNext == this)
            break;
    }
    // Without a single key the answer is false, though no key missed the mask.
    return keyCount > 0;
}
