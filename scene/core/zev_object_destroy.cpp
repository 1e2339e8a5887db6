// Destroying objects: the work list that takes the sources an object's
// destruction hands on, and the references that turn null.

#include "scene/core/zev_object.h"

#include <vector>

namespace {

struct PendingDestroy {
    ZevObject* object;
    bool recursive;
};

// The work list of the outermost Destroy running on this thread; objects
// belong to the thread that uses their manager. Plain heap memory: the
// list lives only while a destruction runs.
thread_local std::vector<PendingDestroy>* tPending = nullptr;

} // namespace

void ZevObject::DestroyPendingDownTo(size_t mark)
{
    std::vector<PendingDestroy>& pending = *tPending;
    while (pending.size() > mark) {
        const PendingDestroy next = pending.back();
        pending.pop_back();
        if (!next.object)
            continue;
        next.object->mPendingDestroySlot = -1;
        next.object->DestroyNow(next.recursive);
    }
}

void ZevObject::Destroy(bool recursive)
{
    // Already on its way out: asked again from inside its own destruction.
    if (mBeingDestroyed)
        return;
    std::vector<PendingDestroy> ownList;
    const bool outermost = tPending == nullptr;
    if (outermost)
        tPending = &ownList;
    std::vector<PendingDestroy>& pending = *tPending;
    // Destroyed before its turn: its place on the list stays empty.
    if (mPendingDestroySlot >= 0) {
        pending[static_cast<size_t>(mPendingDestroySlot)].object = nullptr;
        mPendingDestroySlot = -1;
    }
    // This call ends with what it put on the list; what callers further
    // up put there is theirs.
    const size_t mark = pending.size();
    DestroyNow(recursive);
    DestroyPendingDownTo(mark);
    if (outermost)
        tPending = nullptr;
}

void ZevObject::DestroyFirstSource(ZevProperty& property, bool recursive)
{
    ZevObject* source = property.GetSrcObject(0);
    if (!source)
        return;
    if (source->IsBeingDestroyed())
        property.DisconnectSrcObject(source);
    else
        source->Destroy(recursive);
}

void ZevObject::DestroyNow(bool recursive)
{
    mBeingDestroyed = true;
    ReleaseWatches();
    if (mManager)
        mManager->RemoveObject(this);
    Destruct(recursive);
    this->~ZevObject();
    ZevFree(this);
}

void ZevObject::ScheduleDestroy(ZevObject* source, bool recursive)
{
    std::vector<PendingDestroy>& pending = *tPending;
    source->mPendingDestroySlot = static_cast<int>(pending.size());
    pending.push_back({source, recursive});
}

void ZevObject::DestroySources(bool recursive)
{
    // Only the manager chooses; and an object without sources needs no
    // filtered view of them.
    if (!mManager || mRootProperty.GetSrcCount() == 0)
        return;
    // A Destruct called outside Destroy destroys the sources before it
    // goes on, from a list of its own.
    std::vector<PendingDestroy> ownList;
    const bool outermost = tPending == nullptr;
    if (outermost)
        tPending = &ownList;
    // Last first, so the first source is taken from the list first and the
    // order stays that of a depth-first walk.
    for (int index = mRootProperty.GetSrcObjectCount() - 1; index >= 0; --index) {
        ZevObject* source = mRootProperty.GetSrcObject(index);
        if (!source || source->mBeingDestroyed || source->mPendingDestroySlot >= 0)
            continue;
        if (mManager->ShouldDestroySource(this, source, recursive))
            ScheduleDestroy(source, recursive);
    }
    if (!outermost)
        return;
    DestroyPendingDownTo(0);
    tPending = nullptr;
}

// ---- references

void ZevObject::ReleaseWatches()
{
    while (ZevObjectWatch* watch = mWatches) {
        mWatches = watch->mNext;
        if (mWatches)
            mWatches->mPrevious = nullptr;
        watch->mTarget = nullptr;
        watch->mPrevious = nullptr;
        watch->mNext = nullptr;
    }
}

void ZevObjectWatch::Watch(ZevObject* target)
{
    if (target == mTarget)
        return;
    if (mTarget) {
        if (mPrevious)
            mPrevious->mNext = mNext;
        else
            mTarget->mWatches = mNext;
        if (mNext)
            mNext->mPrevious = mPrevious;
        mPrevious = nullptr;
        mNext = nullptr;
    }
    mTarget = target;
    if (target) {
        mNext = target->mWatches;
        if (mNext)
            mNext->mPrevious = this;
        target->mWatches = this;
    }
}
