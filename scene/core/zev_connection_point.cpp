/*
 * Keeps a graph of points in which a link is an entry in the destination's mSources and one in the
 * source's mDestinations; a one-sided link has only the first, plus a back-list entry at the
 * source. Sub points are filtered views holding copies of their parent's entries. Connecting and
 * disconnecting climb from views to parents, ask flags and filters, announce the change, edit the
 * parents' lists and then the views', and announce the result. Handlers may edit points meanwhile,
 * so views and positions noted earlier are checked or looked up again. SetParent, SetFilter and
 * GetSubConnect decide which views exist and fill them.
 */
#include "scene/core/zev_connection_point.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"

#include <new>

namespace {

// One slot per sub point of a connection end, on the stack for the usual
// few and from the allocation hooks beyond that, so no count of sub points
// overflows it.
template <typename T>
class SubPointTable {
public:
    SubPointTable() = default;
    ~SubPointTable()
    {
        if (mValues != mInline)
            ZevFree(mValues);
    }
    SubPointTable(const SubPointTable&) = delete;
    SubPointTable& operator=(const SubPointTable&) = delete;

    // Sixteen slots fit inline and a seventeenth takes a block. On failure the table goes back to
    // its inline slots with a count of zero, so the destructor frees nothing and loops bounded by
    // the count do nothing. Slots in the block are raw memory, to be written before they are read.
    bool Allocate(int count)
    {
        mCount = count;
        if (count <= kInlineCount)
            return true;
        mValues = static_cast<T*>(ZevTryMalloc(sizeof(T) * static_cast<size_t>(count)));
        if (!mValues) {
            mValues = mInline;
            mCount = 0;
            return false;
        }
        return true;
    }

    int GetCount() const { return mCount; }
    T& operator[](int index) { return mValues[index]; }

private:
    static constexpr int kInlineCount = 16;
    // Every slot used is written before it is read.
    T mInline[kInlineCount];
    T* mValues = mInline;
    int mCount = 0;
};

// A sub point taking part in a change, remembered by identity: handlers
// called meanwhile may release views or reorder the list.
struct ViewSlot {
    // Compared with the parent's list before it is used again once a handler has run, since the
    // view may be gone by then.
    ZevConnectionPoint* view;
    // -1 for a view that takes no part. Otherwise a position in the view's list, or a plain 0 as a
    // mark while DisconnectPoints has no position yet.
    int index;
};

bool SameEntry(const ZevConnectionEntry& a, const ZevConnectionEntry& b)
{
    return a.point == b.point && a.type == b.type;
}

// Pairs each entry of a view with the parent entry it shows: the first
// entry with the same point and type after the previous pair. For a view
// that shows what its filter accepts of the parent, this is exact even
// when the parent holds the same source several times.
class ViewWalk {
public:
    ViewWalk(const ZevConnectionList& view, const ZevConnectionList& parent) : mView(view), mParent(parent) {}

    // False past the view's last entry.
    bool Next()
    {
        if (++mViewIndex >= mView.GetCount())
            return false;
        // With parent A, B, A and view A, A, all of one type, the pairs are 0 with 0 and 1 with 2.
        // Once an entry is not found the scan stands at the parent's end, so that entry and all
        // later ones get -1.
        while (mScan < mParent.GetCount() && !SameEntry(mParent[mScan], mView[mViewIndex]))
            ++mScan;
        mParentIndex = mScan < mParent.GetCount() ? mScan++ : -1;
        return true;
    }
    int ViewIndex() const { return mViewIndex; }
    // -1 when the view holds an entry the parent lacks.
    int ParentIndex() const { return mParentIndex; }

private:
    const ZevConnectionList& mView;
    const ZevConnectionList& mParent;
    int mViewIndex = -1;
    int mParentIndex = -1;
    int mScan = 0;
};

// The view entry that shows the parent's entry at position, or -1.
int ViewIndexOf(const ZevConnectionList& view, const ZevConnectionList& parent, int position)
{
    if (position < 0 || position >= parent.GetCount())
        return -1;
    // A view holds a subsequence of its parent's entries, so a point the
    // parent holds once is shown, if at all, by the view's only entry of it:
    // a lookup instead of a walk that would make emptying a long list from
    // its end quadratic. Points held more than once need the walk's pairing.
    const ZevConnectionEntry& entry = parent[position];
    if (parent.CountOf(entry.point) == 1 && view.CountOf(entry.point) <= 1) {
        const int index = view.Find(entry.point);
        return index != -1 && view[index].type == entry.type ? index : -1;
    }
    ViewWalk walk(view, parent);
    while (walk.Next()) {
        // Parent positions only rise during the walk, so passing the wanted one, or meeting an
        // entry the parent lacks, settles that the view does not show it.
        if (walk.ParentIndex() < 0 || walk.ParentIndex() > position)
            return -1;
        if (walk.ParentIndex() == position)
            return walk.ViewIndex();
    }
    return -1;
}

// The parent position of the view's entry at index, or -1.
int ParentIndexOf(const ZevConnectionList& view, const ZevConnectionList& parent, int index)
{
    ViewWalk walk(view, parent);
    while (walk.Next()) {
        if (walk.ViewIndex() == index)
            return walk.ParentIndex();
    }
    return -1;
}

// The view at index when it is still the one remembered.
ZevConnectionPoint* StillListed(const ZevConnectionPointArray& views, int index, ZevConnectionPoint* view)
{
    return index < views.GetCount() && views[index] == view ? view : nullptr;
}

// The remembered view when it takes part and is still listed where it was.
ZevConnectionPoint* TakingPart(const ZevConnectionPointArray& views, const ViewSlot& slot, int index)
{
    return slot.index >= 0 ? StillListed(views, index, slot.view) : nullptr;
}

// Find gives -1 for an absent point and RemoveAt refuses it, so nothing changes then. Of a point
// listed twice one entry stays, which is what a back-list with one entry per one-sided link needs.
void RemoveOne(ZevConnectionPointArray& array, const ZevConnectionPoint* point) { array.RemoveAt(array.Find(point)); }

void RemoveEvery(ZevConnectionPointArray& array, const ZevConnectionPoint* point)
{
    for (int at = array.Find(point); at != -1; at = array.Find(point))
        array.RemoveAt(at);
}

int Smaller(int a, int b) { return a < b ? a : b; }

}  // namespace

bool ZevConnectionPointFilter::IsValid(ZevConnectionPoint* /*point*/) const { return false; }

bool ZevConnectionPointFilter::IsEqual(const ZevConnectionPointFilter* /*filter*/) const { return false; }

ZevConnectionPoint::ZevConnectionPoint(void* owner) : mOwner(owner) {}

// Links go first, while the filter and the parent chain used by Notify and ReleaseAfterDisconnect
// are still there. Then peers, forwarders and the parent are cleared of this address, and the
// filter's reference is given up last. A sub point skips the peers, since its entries are copies
// of its parent's.
ZevConnectionPoint::~ZevConnectionPoint()
{
    DisconnectAll();
    if (!IsSubPoint()) {
        // One-sided destinations are not in the destination list, so they
        // are found through the back-list.
        for (int i = mOneSidedDestinations.GetCount() - 1; i >= 0;) {
            if (i < mOneSidedDestinations.GetCount())
                DisconnectPoints(this, mOneSidedDestinations[i]);
            // Falls by at least one each pass, so a refused disconnection cannot stall the loop,
            // and is pulled down further when handlers shorten the list: from 4, with 2 entries
            // left, the next index is 1.
            i = Smaller(i - 1, mOneSidedDestinations.GetCount() - 1);
        }
        // A disconnection refused by a flag or a filter must not leave peers
        // pointing at a point that is gone.
        ForgetRemainingPeers();
    }
    // Points forwarding to this one must not follow it once it is gone.
    for (int i = 0; i < mForwarders.GetCount(); ++i)
        mForwarders[i]->mParent = nullptr;
    mForwarders.Clear();
    // Nor may this point stay listed in a parent that outlives it.
    LeaveParent();
    if (mFilter)
        mFilter->Unref();
    mFilter = nullptr;
}

bool ZevConnectionPoint::IsReferenced(ZevConnectionPoint* other, ZevConnectionPoint* point)
{
    return mParent ? mParent->IsReferenced(other, point) : false;
}

// Carried up the parent chain with point unchanged, so the receiver knows which point is meant.
// True at the chain's end means no objection: AcceptsSource and AcceptsDestination take false as a
// veto, while the before and after announcements ignore the answer. A view made by GetSubConnect
// stops here, so its own news does not reach the parent.
bool ZevConnectionPoint::Notify(int kind, ZevConnectionPoint* point, int index, ZevConnectionPoint* other, int type,
                                ZevConnectionPoint* extra)
{
    if (!mParent || (mFlags & kCreatedByParent))
        return true;
    return mParent->Notify(kind, point, index, other, type, extra);
}

void ZevConnectionPoint::ReleaseAfterDisconnect(ZevConnectionPoint* point)
{
    if (mParent)
        mParent->ReleaseAfterDisconnect(point);
}

// False also when the parent is the one already held. A sub point is filled with the parent's
// entries as it joins; any other point is listed as a forwarder. If joining fails for want of
// memory the point ends with no parent, since the old one has been left by then and is not taken
// back.
bool ZevConnectionPoint::SetParent(ZevConnectionPoint* parent)
{
    if (parent == mParent)
        return false;
    LeaveParent();
    if (!parent)
        return true;
    mParent = parent;
    const bool joined = IsSubPoint() ? parent->AddSubConnect(this) : parent->mForwarders.Add(this);
    if (!joined)
        mParent = nullptr;
    return joined;
}

void ZevConnectionPoint::LeaveParent()
{
    if (!mParent)
        return;
    if (IsSubPoint())
        mParent->RemoveSubConnect(this);
    else
        RemoveOne(mParent->mForwarders, this);
    mParent = nullptr;
}

// ---- connecting -------------------------------------------------------------

bool ZevConnectionPoint::ConnectSrc(ZevConnectionPoint* source, int type)
{
    return ConnectPoints(source, nullptr, this, nullptr, type);
}

bool ZevConnectionPoint::ConnectDst(ZevConnectionPoint* destination, int type)
{
    return ConnectPoints(this, nullptr, destination, nullptr, type);
}

bool ZevConnectionPoint::ConnectSrcAt(int index, ZevConnectionPoint* source, int type)
{
    // The place is handed on as the point now at index, not as a number: once a view has climbed
    // to its parent, the view's index would mean another entry, while the point can be looked up
    // there.
    return ConnectPoints(source, nullptr, this, GetSrc(index), type);
}

bool ZevConnectionPoint::ConnectDstAt(int index, ZevConnectionPoint* destination, int type)
{
    return ConnectPoints(this, GetDst(index), destination, nullptr, type);
}

bool ZevConnectionPoint::ConnectPair(ZevConnectionPoint* source, ZevConnectionPoint* destination, int type)
{
    return ConnectPoints(source, nullptr, destination, nullptr, type);
}

bool ZevConnectionPoint::ConnectPairAt(ZevConnectionPoint* source, int sourceIndex, ZevConnectionPoint* destination,
                                       int destinationIndex, int type)
{
    return ConnectPoints(source, source ? source->GetDst(sourceIndex) : nullptr, destination,
                         destination ? destination->GetSrc(destinationIndex) : nullptr, type);
}

// Flag first, then filter, then handlers, so handlers are asked only about links the point itself
// would take. The filter sees the type as well as the source.
bool ZevConnectionPoint::AcceptsSource(ZevConnectionPoint* destination, ZevConnectionPoint* source, int type)
{
    if (!(destination->mFlags & kAcceptsSources))
        return false;
    if (destination->mFilter && !destination->mFilter->IsValidConnection(source, type))
        return false;
    return destination->Notify(kAcceptSource, destination, -1, source, type, nullptr);
}

bool ZevConnectionPoint::AcceptsDestination(ZevConnectionPoint* source, ZevConnectionPoint* destination, int type)
{
    if (!(source->mFlags & kAcceptsDestinations))
        return false;
    if (source->mFilter && !source->mFilter->IsValidConnection(destination, type))
        return false;
    return source->Notify(kAcceptDestination, source, -1, destination, type, nullptr);
}

bool ZevConnectionPoint::ConnectPoints(ZevConnectionPoint* source, ZevConnectionPoint* sourceBefore,
                                       ZevConnectionPoint* destination, ZevConnectionPoint* destinationBefore,
                                       int type)
{
    // Views are asked too, then the connection is made between their parents.
    for (;;) {
        // Tested on each round, since two views of one point are different points that climb to
        // the same parent, and such a link is refused.
        if (!source || !destination || source == destination)
            return false;
        // Once set, the bit stays for the rest of the climb, so a one-sided view makes the link
        // between the parents one-sided too.
        if (destination->mFlags & kOneSidedDestination)
            type |= kOneSidedType;
        if (!AcceptsSource(destination, source, type))
            return false;
        if (!(type & kOneSidedType) && !AcceptsDestination(source, destination, type))
            return false;
        const bool climbSource = source->IsSubPoint() && source->mParent;
        const bool climbDestination = destination->IsSubPoint() && destination->mParent;
        if (!climbSource && !climbDestination)
            break;
        if (climbSource)
            source = source->mParent;
        if (climbDestination)
            destination = destination->mParent;
    }
    return InsertConnection(source, sourceBefore, destination, destinationBefore, type);
}

// Adds room, not entries, so giving up halfway changes no list's content. Room is taken in all sub
// points, including those that will turn the link down, because who takes part is known only after
// the handlers are asked.
bool ZevConnectionPoint::ReserveForConnection(ZevConnectionPoint* source, ZevConnectionPoint* destination,
                                              bool oneSided)
{
    if (!destination->mSources.Reserve(1))
        return false;
    for (int i = 0; i < destination->mSubPoints.GetCount(); ++i) {
        if (!destination->mSubPoints[i]->mSources.Reserve(1))
            return false;
    }
    if (oneSided)
        return source->mOneSidedDestinations.Reserve(1);
    if (!source->mDestinations.Reserve(1))
        return false;
    for (int i = 0; i < source->mSubPoints.GetCount(); ++i) {
        if (!source->mSubPoints[i]->mDestinations.Reserve(1))
            return false;
    }
    return true;
}

// The place in a view that matches an insertion before the parent's position is the number of view
// entries showing earlier parent entries. With parent A, B, C, D and view A, C, position 3 gives 2
// and position 1 gives 1. A position at the parent's end gives the view's end.
int ZevConnectionPoint::SubIndex(const ZevConnectionList& view, const ZevConnectionList& parent, int position)
{
    if (position < 0)
        return -1;
    if (position >= parent.GetCount())
        return view.GetCount();
    ViewWalk walk(view, parent);
    int found = 0;
    while (walk.Next() && walk.ParentIndex() >= 0 && walk.ParentIndex() < position)
        ++found;
    return found;
}

// The order is fixed: take memory, announce, find the places, ask the views, insert at the parents
// and then in the views, announce again. All insertions are done before the first
// after-announcement, so its handlers find both ends in place. A one-sided type leaves out the
// source's handlers, its views and its destination list.
bool ZevConnectionPoint::InsertConnection(ZevConnectionPoint* source, ZevConnectionPoint* sourceBefore,
                                          ZevConnectionPoint* destination, ZevConnectionPoint* destinationBefore,
                                          int type)
{
    const bool oneSided = (type & kOneSidedType) != 0;
    SubPointTable<ViewSlot> destinationViews;
    SubPointTable<ViewSlot> sourceViews;
    // Room for every list first: a connection is made at all its ends or not
    // at all, and a refusal is not announced.
    if (!destinationViews.Allocate(destination->mSubPoints.GetCount()) ||
        !sourceViews.Allocate(oneSided ? 0 : source->mSubPoints.GetCount()) ||
        !ReserveForConnection(source, destination, oneSided))
        return false;

    destination->Notify(kBeforeInsertSource, destination, -1, source, type, nullptr);
    if (!oneSided)
        source->Notify(kBeforeInsertDestination, source, -1, destination, type, nullptr);

    // Looked up only after the announcements, whose handlers may have moved the entry. A place
    // that is not given or no longer listed means the end.
    int destinationIndex = destinationBefore ? destination->mSources.Find(destinationBefore) : -1;
    if (destinationIndex < 0)
        destinationIndex = destination->mSources.GetCount();
    int sourceIndex = sourceBefore ? source->mDestinations.Find(sourceBefore) : -1;
    if (sourceIndex < 0)
        sourceIndex = source->mDestinations.GetCount();

    // Handlers may change the sub point lists at any announcement; only the
    // views counted above take part, and each only while it is still listed
    // where it was.
    const int destinationViewCount = Smaller(destinationViews.GetCount(), destination->mSubPoints.GetCount());
    for (int i = 0; i < destinationViewCount; ++i) {
        ZevConnectionPoint* view = i < destination->mSubPoints.GetCount() ? destination->mSubPoints[i] : nullptr;
        const bool takesPart = view && (view->mFlags & kAcceptsSources) &&
                               (!view->mFilter || view->mFilter->IsValidConnection(source, type)) &&
                               view->Notify(kAcceptSource, view, -1, source, type, nullptr);
        // The view's place is worked out while the parent's list still lacks the new entry,
        // because SubIndex pairs view and parent entries. A refusal is stored as -1, which the
        // later loops skip through TakingPart.
        destinationViews[i] = {view, takesPart ? SubIndex(view->mSources, destination->mSources, destinationIndex) : -1};
    }
    const int sourceViewCount = Smaller(sourceViews.GetCount(), oneSided ? 0 : source->mSubPoints.GetCount());
    for (int i = 0; i < sourceViewCount; ++i) {
        ZevConnectionPoint* view = i < source->mSubPoints.GetCount() ? source->mSubPoints[i] : nullptr;
        const bool takesPart = view && (view->mFlags & kAcceptsDestinations) &&
                               (!view->mFilter || view->mFilter->IsValidConnection(destination, type)) &&
                               view->Notify(kAcceptDestination, view, -1, destination, type, nullptr);
        sourceViews[i] = {view, takesPart ? SubIndex(view->mDestinations, source->mDestinations, sourceIndex) : -1};
    }
    for (int i = 0; i < destinationViewCount; ++i) {
        if (ZevConnectionPoint* view = TakingPart(destination->mSubPoints, destinationViews[i], i))
            view->Notify(kBeforeInsertSource, view, -1, source, type, nullptr);
    }
    for (int i = 0; i < sourceViewCount; ++i) {
        if (ZevConnectionPoint* view = TakingPart(source->mSubPoints, sourceViews[i], i))
            view->Notify(kBeforeInsertDestination, view, -1, destination, type, nullptr);
    }

    // Handlers of the announcements above may have used the room taken.
    if (!ReserveForConnection(source, destination, oneSided))
        return false;

    // InsertAt turns a place past the end into an append, so places noted earlier can still be
    // used after handlers have shortened a list. The position really used is kept for the
    // announcements below.
    destinationIndex = destination->mSources.InsertAt(destinationIndex, source, type);
    if (oneSided)
        source->mOneSidedDestinations.Add(destination);
    else
        sourceIndex = source->mDestinations.InsertAt(sourceIndex, destination, type);
    for (int i = 0; i < destinationViewCount; ++i) {
        if (ZevConnectionPoint* view = TakingPart(destination->mSubPoints, destinationViews[i], i))
            destinationViews[i].index = view->mSources.InsertAt(destinationViews[i].index, source, type);
    }
    for (int i = 0; i < sourceViewCount; ++i) {
        if (ZevConnectionPoint* view = TakingPart(source->mSubPoints, sourceViews[i], i))
            sourceViews[i].index = view->mDestinations.InsertAt(sourceViews[i].index, destination, type);
    }

    destination->Notify(kAfterInsertSource, destination, destinationIndex, source, type, nullptr);
    if (!oneSided)
        source->Notify(kAfterInsertDestination, source, sourceIndex, destination, type, nullptr);
    for (int i = 0; i < destinationViewCount; ++i) {
        if (ZevConnectionPoint* view = TakingPart(destination->mSubPoints, destinationViews[i], i))
            view->Notify(kAfterInsertSource, view, destinationViews[i].index, source, type, nullptr);
    }
    for (int i = 0; i < sourceViewCount; ++i) {
        if (ZevConnectionPoint* view = TakingPart(source->mSubPoints, sourceViews[i], i))
            view->Notify(kAfterInsertDestination, view, sourceViews[i].index, destination, type, nullptr);
    }
    return true;
}

// ---- disconnecting ------------------------------------------------------------

bool ZevConnectionPoint::DisconnectSrc(ZevConnectionPoint* source) { return DisconnectPoints(source, this); }

bool ZevConnectionPoint::DisconnectDst(ZevConnectionPoint* destination)
{
    return DisconnectPoints(this, destination);
}

bool ZevConnectionPoint::DisconnectSrcAt(int index)
{
    ZevConnectionPoint* source = GetSrc(index);
    return source ? DisconnectPoints(source, this) : false;
}

bool ZevConnectionPoint::DisconnectDstAt(int index)
{
    ZevConnectionPoint* destination = GetDst(index);
    return destination ? DisconnectPoints(this, destination) : false;
}

ZevConnectionPoint* ZevConnectionPoint::Climb(ZevConnectionPoint* point)
{
    while (point && point->IsSubPoint() && point->mParent)
        point = point->mParent;
    return point;
}

// Removes one link per call, the first matching entry at each end. Refusals come before any
// announcement. An entry at either end is enough, which covers one-sided links and lists filled at
// one end by the raw edits.
bool ZevConnectionPoint::DisconnectPoints(ZevConnectionPoint* source, ZevConnectionPoint* destination)
{
    source = Climb(source);
    destination = Climb(destination);
    if (!source || !destination)
        return false;
    // IsValid is asked rather than IsValidConnection, as the caller gives no type. Handlers have
    // no say in a removal: the answers of Notify below are not looked at.
    if (!(destination->mFlags & kAcceptsSources) ||
        (destination->mFilter && !destination->mFilter->IsValid(source)))
        return false;
    if (!(source->mFlags & kAcceptsDestinations) ||
        (source->mFilter && !source->mFilter->IsValid(destination)))
        return false;
    const int sourceEntry = destination->mSources.Find(source);
    const int destinationEntry = source->mDestinations.Find(destination);
    if (sourceEntry == -1 && destinationEntry == -1)
        return false;

    SubPointTable<ViewSlot> destinationViews;
    SubPointTable<ViewSlot> sourceViews;
    if (!destinationViews.Allocate(destination->mSubPoints.GetCount()) ||
        !sourceViews.Allocate(source->mSubPoints.GetCount()))
        return false;
    const int destinationViewCount = destinationViews.GetCount();
    const int sourceViewCount = sourceViews.GetCount();

    // Which views hear of the removal beforehand.
    for (int i = 0; i < destinationViewCount; ++i) {
        ZevConnectionPoint* view = destination->mSubPoints[i];
        const bool told = sourceEntry != -1 && (view->mFlags & kAcceptsSources) &&
                          (!view->mFilter || view->mFilter->IsValid(source));
        destinationViews[i] = {view, told ? 0 : -1};
    }
    for (int i = 0; i < sourceViewCount; ++i) {
        ZevConnectionPoint* view = source->mSubPoints[i];
        const bool told = destinationEntry != -1 && (view->mFlags & kAcceptsDestinations) &&
                          (!view->mFilter || view->mFilter->IsValid(destination));
        sourceViews[i] = {view, told ? 0 : -1};
    }

    if (sourceEntry != -1)
        destination->Notify(kBeforeRemoveSource, destination, sourceEntry, source, 0, nullptr);
    if (destinationEntry != -1)
        source->Notify(kBeforeRemoveDestination, source, destinationEntry, destination, 0, nullptr);
    for (int i = 0; i < destinationViewCount; ++i) {
        if (ZevConnectionPoint* view = TakingPart(destination->mSubPoints, destinationViews[i], i))
            view->Notify(kBeforeRemoveSource, view, -1, source, 0, nullptr);
    }
    for (int i = 0; i < sourceViewCount; ++i) {
        if (ZevConnectionPoint* view = TakingPart(source->mSubPoints, sourceViews[i], i))
            view->Notify(kBeforeRemoveDestination, view, -1, destination, 0, nullptr);
    }

    // Looked up afresh, since the handlers above may have moved things: the
    // parent entry removed is the first of the pair, and every view that
    // shows that very entry loses it, told or not.
    const int removedSource = destination->mSources.Find(source);
    const int removedDestination = source->mDestinations.Find(destination);
    const int destinationViewsNow = Smaller(destinationViewCount, destination->mSubPoints.GetCount());
    const int sourceViewsNow = Smaller(sourceViewCount, source->mSubPoints.GetCount());
    for (int i = 0; i < destinationViewsNow; ++i) {
        ZevConnectionPoint* view = destination->mSubPoints[i];
        // Must be found before the parent's entry goes, as ViewIndexOf reads that entry and pairs
        // the two lists by position. A parent position of -1 gives -1 here too.
        destinationViews[i] = {view, ViewIndexOf(view->mSources, destination->mSources, removedSource)};
    }
    for (int i = 0; i < sourceViewsNow; ++i) {
        ZevConnectionPoint* view = source->mSubPoints[i];
        sourceViews[i] = {view, ViewIndexOf(view->mDestinations, source->mDestinations, removedDestination)};
    }
    const bool removedOneSided = removedSource != -1 && (destination->mSources[removedSource].type & kOneSidedType);

    // RemoveAt refuses -1, so an end or a view without the entry passes through unchanged. No
    // handler runs between the searches above and the last of these removals, so the positions
    // hold and the views can be used without checking them again.
    destination->mSources.RemoveAt(removedSource);
    if (removedOneSided)
        RemoveOne(source->mOneSidedDestinations, destination);
    source->mDestinations.RemoveAt(removedDestination);
    for (int i = 0; i < destinationViewsNow; ++i)
        destinationViews[i].view->mSources.RemoveAt(destinationViews[i].index);
    for (int i = 0; i < sourceViewsNow; ++i)
        sourceViews[i].view->mDestinations.RemoveAt(sourceViews[i].index);

    if (removedSource != -1)
        destination->Notify(kAfterRemoveSource, destination, removedSource, source, 0, nullptr);
    if (removedDestination != -1)
        source->Notify(kAfterRemoveDestination, source, removedDestination, destination, 0, nullptr);
    for (int i = 0; i < destinationViewsNow; ++i) {
        if (ZevConnectionPoint* view = TakingPart(destination->mSubPoints, destinationViews[i], i))
            view->Notify(kAfterRemoveSource, view, destinationViews[i].index, source, 0, nullptr);
    }
    for (int i = 0; i < sourceViewsNow; ++i) {
        if (ZevConnectionPoint* view = TakingPart(source->mSubPoints, sourceViews[i], i))
            view->Notify(kAfterRemoveDestination, view, sourceViews[i].index, destination, 0, nullptr);
    }

    // Comes after the lists are settled and the announcements made. The two ends are offered for
    // release only if the source's parent chain reports no reference any more.
    if (!source->IsReferenced(destination, source)) {
        destination->ReleaseAfterDisconnect(destination);
        source->ReleaseAfterDisconnect(source);
    }
    return true;
}

void ZevConnectionPoint::DisconnectAllSrc()
{
    // Goes from the end so that the index stays in range as entries go. DisconnectPoints removes a
    // source's first entry, yet none is missed: A, B, A becomes B, A, then B, then nothing.
    // Refused entries are passed over and stay.
    for (int i = mSources.GetCount() - 1; i >= 0;) {
        if (i < mSources.GetCount())
            DisconnectPoints(mSources[i].point, this);
        i = Smaller(i - 1, mSources.GetCount() - 1);
    }
}

void ZevConnectionPoint::DisconnectAllDst()
{
    for (int i = mDestinations.GetCount() - 1; i >= 0;) {
        if (i < mDestinations.GetCount())
            DisconnectPoints(this, mDestinations[i].point);
        i = Smaller(i - 1, mDestinations.GetCount() - 1);
    }
}

void ZevConnectionPoint::DisconnectAll()
{
    // A sub point has only copies, and disconnecting through them would climb and cut the parent's
    // links, which releasing a view must not do.
    if (!IsSubPoint()) {
        DisconnectAllSrc();
        DisconnectAllDst();
    }
    ReleaseSubConnects();
}

// ---- replacing and moving ------------------------------------------------------

void ZevConnectionPoint::AnnounceReplace(ZevConnectionPoint* a, int kindA, ZevConnectionPoint* b, int kindB,
                                         ZevConnectionPoint* replacement)
{
    a->Notify(kindA, a, -1, b, 0, replacement);
    b->Notify(kindB, b, -1, a, 0, replacement);
    for (int i = 0; i < a->mSubPoints.GetCount(); ++i)
        a->mSubPoints[i]->Notify(kindA, a, -1, b, 0, replacement);
    for (int i = 0; i < b->mSubPoints.GetCount(); ++i)
        b->mSubPoints[i]->Notify(kindB, b, -1, a, 0, replacement);
}

// Disconnects, then connects the new source in the freed place: when B is replaced in A, B, C,
// index 1 holds C after the removal and the new source goes before it. The new link is made with
// type 0. The end is announced either way, and false after a refused connection means the old link
// is already cut.
bool ZevConnectionPoint::ReplaceSrc(ZevConnectionPoint* oldSource, ZevConnectionPoint* newSource,
                                    int indexInNewSource)
{
    const int index = mSources.Find(oldSource);
    // Without a replacement the old connection would be lost for nothing.
    if (index == -1 || !newSource)
        return false;
    AnnounceReplace(this, kDestinationReplaceBegin, oldSource, kSourceReplaceBegin, newSource);
    bool replaced = false;
    if (DisconnectPoints(oldSource, this))
        replaced = ConnectPoints(newSource, newSource->GetDst(indexInNewSource), this, GetSrc(index), 0);
    AnnounceReplace(this, kDestinationReplaceEnd, oldSource, kSourceReplaceEnd, newSource);
    oldSource->ReleaseAfterDisconnect(oldSource);
    ReleaseAfterDisconnect(this);
    return replaced;
}

// Here this point is the source, so it comes second in the announcements, whose first place is the
// destination's. GetDst(index) is read after the removal and so names the entry that has moved
// into the freed place.
bool ZevConnectionPoint::ReplaceDst(ZevConnectionPoint* oldDestination, ZevConnectionPoint* newDestination,
                                    int indexInNewDestination)
{
    const int index = mDestinations.Find(oldDestination);
    if (index == -1 || !newDestination)
        return false;
    AnnounceReplace(oldDestination, kDestinationReplaceBegin, this, kSourceReplaceBegin, newDestination);
    bool replaced = false;
    if (DisconnectPoints(this, oldDestination))
        replaced = ConnectPoints(this, GetDst(index), newDestination, newDestination->GetSrc(indexInNewDestination), 0);
    AnnounceReplace(oldDestination, kDestinationReplaceEnd, this, kSourceReplaceEnd, newDestination);
    ReleaseAfterDisconnect(this);
    oldDestination->ReleaseAfterDisconnect(oldDestination);
    return replaced;
}

bool ZevConnectionPoint::ReplaceSrcAt(int index, ZevConnectionPoint* newSource)
{
    if (index < 0)
        return false;
    if (index >= GetSrcCount())
        return ConnectPoints(newSource, nullptr, this, nullptr, 0);
    return ReplaceSrc(GetSrc(index), newSource, -1);
}

bool ZevConnectionPoint::ReplaceDstAt(int index, ZevConnectionPoint* newDestination)
{
    if (index < 0)
        return false;
    if (index >= GetDstCount())
        return ConnectPoints(this, nullptr, newDestination, nullptr, 0);
    return ReplaceDst(GetDst(index), newDestination, -1);
}

// before counts positions with the entry still in the list, so it drops by one when it lies
// behind: A, B, C, D with from 0 and before 3 becomes B, C, A, D. A before equal to from or from +
// 1 means the present place.
void ZevConnectionPoint::MoveEntry(ZevConnectionList& list, int from, int before)
{
    if (from < 0 || from >= list.GetCount() || before == from || before == from + 1)
        return;
    const ZevConnectionEntry entry = list[from];
    list.RemoveAt(from);
    // Removing one entry left room, so this insertion cannot fail.
    list.InsertAt(before > from ? before - 1 : before, entry.point, entry.type);
}

bool ZevConnectionPoint::MoveSrcAt(int from, int to)
{
    const int count = GetSrcCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return false;
    // A view moves the parent's entries it shows, found by position: the
    // parent may hold the same source more than once.
    if (IsSubPoint() && mParent) {
        // With parent A, X, B, Y and view A, B, moving 0 to 1 becomes 0 to 2 in the parent, which
        // ends as X, B, A, Y with the view at B, A. The parent may be a view itself and pass the
        // move on.
        const int parentFrom = ParentIndexOf(mSources, mParent->mSources, from);
        const int parentTo = ParentIndexOf(mSources, mParent->mSources, to);
        if (parentFrom < 0 || parentTo < 0)
            return false;
        return mParent->MoveSrcAt(parentFrom, parentTo);
    }
    // to is where the entry ends up, before is the position it is put in front of: from 0 to 2
    // gives before 3, and taking the entry out brings that back to 2.
    const int before = to > from ? to + 1 : to;
    if (before == from || before == from + 1)
        return false;
    const ZevConnectionEntry moved = mSources[from];
    // The views are moved before the parent, since ViewIndexOf and SubIndex pair them with the
    // parent's order as it still is.
    for (int i = 0; i < mSubPoints.GetCount(); ++i) {
        ZevConnectionList& view = mSubPoints[i]->mSources;
        const int at = ViewIndexOf(view, mSources, from);
        if (at != -1)
            MoveEntry(view, at, SubIndex(view, mSources, before));
    }
    Notify(kBeforeMoveSource, this, from, moved.point, moved.type, nullptr);
    MoveEntry(mSources, from, before);
    const int at = before > from ? before - 1 : before;
    Notify(kAfterMoveSource, this, at, moved.point, moved.type, nullptr);
    return true;
}

bool ZevConnectionPoint::MoveSrc(ZevConnectionPoint* point, ZevConnectionPoint* target)
{
    return MoveSrcAt(FindSrc(point), FindSrc(target));
}

bool ZevConnectionPoint::SwapSrc(int a, int b)
{
    // The later entry moves up first, which pushes the earlier one to earlier + 1, and that one
    // then moves to later. For A, B, C, D with 1 and 3 this gives A, D, B, C, then A, D, C, B.
    // Neighbours are done after the first move, as the second then has equal indexes and is
    // refused.
    const int earlier = Smaller(a, b);
    const int later = a < b ? b : a;
    MoveSrcAt(later, earlier);
    MoveSrcAt(earlier + 1, later);
    return true;
}

// ---- raw edits -------------------------------------------------------------------

bool ZevConnectionPoint::AddSrc(ZevConnectionPoint* point, int type) { return InsertSrcAt(GetSrcCount(), point, type); }

// A one-sided entry keeps its source's back-list in step, so that the
// source can still find this point when it is destroyed.
bool ZevConnectionPoint::InsertSrcAt(int index, ZevConnectionPoint* point, int type)
{
    // Back-list room is taken first, so that its Add cannot fail once the entry is in. This edit
    // announces nothing, asks no filter and leaves the views and a two-sided peer's list as they
    // are.
    const bool oneSided = point && (type & kOneSidedType);
    if (oneSided && !point->mOneSidedDestinations.Reserve(1))
        return false;
    if (mSources.InsertAt(index, point, type) < 0)
        return false;
    if (oneSided)
        point->mOneSidedDestinations.Add(this);
    return true;
}

bool ZevConnectionPoint::RemoveSrcAt(int index)
{
    const ZevConnectionEntry* entry = mSources.GetAt(index);
    if (!entry)
        return false;
    // One back-list entry goes for each one-sided entry, which keeps their numbers equal. The
    // entry is read before RemoveAt, which may overwrite its slot.
    if (entry->type & kOneSidedType)
        RemoveOne(entry->point->mOneSidedDestinations, this);
    return mSources.RemoveAt(index);
}

bool ZevConnectionPoint::AddDst(ZevConnectionPoint* point, int type)
{
    return mDestinations.Add(point, type) >= 0;
}

bool ZevConnectionPoint::InsertDstAt(int index, ZevConnectionPoint* point, int type)
{
    return mDestinations.InsertAt(index, point, type) >= 0;
}

bool ZevConnectionPoint::RemoveDstAt(int index) { return mDestinations.RemoveAt(index); }

// ---- sub points ------------------------------------------------------------------

ZevConnectionPoint* ZevConnectionPoint::GetSubConnectAt(int index) const
{
    if (index < 0 || index >= mSubPoints.GetCount())
        return nullptr;
    return mSubPoints[index];
}

ZevConnectionPoint* ZevConnectionPoint::FindSubConnect(const ZevConnectionPointFilter* filter) const
{
    if (!filter)
        return const_cast<ZevConnectionPoint*>(this);
    // Views of other interned predicates are passed over without a call:
    // a point keeps several and is asked for one of them on every query.
    const unsigned generation = filter->GetUniqueGeneration();
    for (int i = mSubPoints.GetCount() - 1; i >= 0; --i) {
        ZevConnectionPoint* view = mSubPoints[i];
        const ZevConnectionPointFilter* held = view->mFilter;
        if (!held)
            continue;
        // Filters of one non-zero generation are equal only if they are the same object, so the
        // address decides. A zero or differing generation settles nothing, and IsEqual has to
        // compare.
        if (generation != 0 && held->GetUniqueGeneration() == generation) {
            if (held == filter)
                return view;
            continue;
        }
        if (held->IsEqual(filter))
            return view;
    }
    return nullptr;
}

ZevConnectionPoint* ZevConnectionPoint::GetSubConnect(ZevConnectionPointFilter* filter)
{
    if (ZevConnectionPoint* found = FindSubConnect(filter))
        return found;
    void* block = ZevTryMalloc(sizeof(ZevConnectionPoint));
    if (!block)
        return nullptr;
    ZevConnectionPoint* view = new (block) ZevConnectionPoint(nullptr);
    // Set directly rather than through SetParent: the new point joins this
    // one's views as soon as it becomes a sub point just below, never its
    // forwarders.
    view->mParent = this;
    // SetFilter turns the point into a sub point, which lists it here and fills it. When that
    // fails it has already cleared mParent, so Destroy finds no parent to leave.
    if (!view->SetFilter(filter, kSubPoint)) {
        view->Destroy();
        return nullptr;
    }
    // Marks the view as one that ReleaseSubConnects destroys, and ends its notifications at the
    // view itself.
    view->mFlags |= kCreatedByParent;
    return view;
}

bool ZevConnectionPoint::SetFilter(ZevConnectionPointFilter* filter, unsigned kind)
{
    ZevConnectionPointFilter* previous = mFilter;
    // The new filter is referenced before the old one is released at the end, so setting the same
    // filter again cannot drop its last reference.
    mFilter = filter ? filter->Ref() : nullptr;
    bool ok = true;
    if ((mFlags & kSubPoint) != (kind & kSubPoint)) {
        mFlags = (mFlags & ~kSubPoint) | (kind & kSubPoint);
        // The point moves between its parent's views and forwarders.
        if (mParent) {
            // The flag already tells the new kind, so the point is taken out of the list of the
            // other kind. AddSubConnect also fills the view; a point that becomes a forwarder
            // keeps its lists as they are.
            if (!IsSubPoint()) {
                mParent->RemoveSubConnect(this);
                ok = mParent->mForwarders.Add(this);
            } else {
                RemoveOne(mParent->mForwarders, this);
                ok = mParent->AddSubConnect(this);
            }
            if (!ok)
                mParent = nullptr;
        }
    } else if (IsSubPoint() && mParent && mFilter != previous && !FillFrom(*mParent)) {
        // A view that cannot show what its new filter accepts leaves its parent.
        mParent->RemoveSubConnect(this);
        mParent = nullptr;
        ok = false;
    }
    if (previous)
        previous->Unref();
    return ok;
}

namespace {

// The parent's entries a view shows, in order. Room for the whole parent
// list is taken at the first entry shown, so that a side the view shows
// nothing of takes none.
bool FillView(ZevConnectionList& view, const ZevConnectionList& parent, bool accepts,
              const ZevConnectionPointFilter* filter)
{
    const int count = accepts ? parent.GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        const ZevConnectionEntry& entry = parent[i];
        if (filter && !filter->IsValidConnection(entry.point, entry.type))
            continue;
        // The parent's count is an upper limit on what the filter lets through. Taking all of it
        // at once may leave slots unused, but Add below is then certain to find a place.
        if (view.GetCount() == 0 && !view.Reserve(count))
            return false;
        view.Add(entry.point, entry.type);
    }
    return true;
}

}  // namespace

// All or nothing: a half-filled view would show less than its filter accepts, and the pairing of
// view and parent entries relies on that. Without a filter the view holds the whole of each side
// its flags accept.
bool ZevConnectionPoint::FillFrom(const ZevConnectionPoint& parent)
{
    mSources.Clear();
    mDestinations.Clear();
    if (!FillView(mSources, parent.mSources, (mFlags & kAcceptsSources) != 0, mFilter) ||
        !FillView(mDestinations, parent.mDestinations, (mFlags & kAcceptsDestinations) != 0, mFilter)) {
        mSources.Clear();
        mDestinations.Clear();
        return false;
    }
    return true;
}

bool ZevConnectionPoint::AddSubConnect(ZevConnectionPoint* point)
{
    if (!point || !mSubPoints.Add(point))
        return false;
    if (!point->FillFrom(*this)) {
        mSubPoints.RemoveAt(mSubPoints.GetCount() - 1);
        return false;
    }
    return true;
}

void ZevConnectionPoint::RemoveSubConnect(ZevConnectionPoint* point)
{
    mSubPoints.RemoveAt(mSubPoints.Find(point));
}

void ZevConnectionPoint::ReleaseSubConnects()
{
    // A view is unlisted and cut from its parent before Destroy, so its destructor finds no parent
    // to leave. Sub points not made by GetSubConnect are detached but not destroyed. The range
    // test allows for the list shrinking while a view is destroyed.
    for (int i = mSubPoints.GetCount() - 1; i >= 0; --i) {
        if (i >= mSubPoints.GetCount())
            continue;
        ZevConnectionPoint* view = mSubPoints[i];
        mSubPoints.RemoveAt(i);
        view->mParent = nullptr;
        if (view->mFlags & kCreatedByParent) {
            view->mFlags |= kBeingDestroyed;
            view->Destroy();
        }
    }
    mSubPoints.Clear();
}

bool ZevConnectionPoint::AttachTo(ZevConnectionPoint* point) { return point ? point->SetParent(this) : false; }

void ZevConnectionPoint::ClearConnectionLists()
{
    // The back-list of this point's own one-sided destinations stays: they
    // still hold it. A view's entries are copies that no back-list counts.
    for (int i = 0; i < mSources.GetCount() && !IsSubPoint(); ++i) {
        if (mSources[i].type & kOneSidedType)
            RemoveOne(mSources[i].point->mOneSidedDestinations, this);
    }
    mSources.Clear();
    mDestinations.Clear();
    ReleaseSubConnects();
}

void ZevConnectionPoint::RemoveEveryEntryOf(ZevConnectionList& list, const ZevConnectionPoint* point)
{
    for (int at = list.Find(point); at != -1; at = list.Find(point))
        list.RemoveAt(at);
}

// Works on the peers' lists directly, asking no flag or filter and announcing nothing, so no
// refusal can stop it. The peers' views hold copies of their own and are cleaned one by one. This
// point's lists are emptied only after the loops that read them.
void ZevConnectionPoint::ForgetRemainingPeers()
{
    for (int i = 0; i < mSources.GetCount(); ++i) {
        ZevConnectionPoint* peer = mSources[i].point;
        RemoveEveryEntryOf(peer->mDestinations, this);
        RemoveEvery(peer->mOneSidedDestinations, this);
        for (int v = 0; v < peer->mSubPoints.GetCount(); ++v)
            RemoveEveryEntryOf(peer->mSubPoints[v]->mDestinations, this);
    }
    for (int i = 0; i < mOneSidedDestinations.GetCount(); ++i) {
        ZevConnectionPoint* peer = mOneSidedDestinations[i];
        RemoveEveryEntryOf(peer->mSources, this);
        for (int v = 0; v < peer->mSubPoints.GetCount(); ++v)
            RemoveEveryEntryOf(peer->mSubPoints[v]->mSources, this);
    }
    mOneSidedDestinations.Clear();
    for (int i = 0; i < mDestinations.GetCount(); ++i) {
        ZevConnectionPoint* peer = mDestinations[i].point;
        RemoveEveryEntryOf(peer->mSources, this);
        for (int v = 0; v < peer->mSubPoints.GetCount(); ++v)
            RemoveEveryEntryOf(peer->mSubPoints[v]->mSources, this);
    }
    mSources.Clear();
    mDestinations.Clear();
}

// Fits only points whose memory came from the allocation hooks, as in GetSubConnect. The point
// must not be used afterwards.
void ZevConnectionPoint::Destroy()
{
    this->~ZevConnectionPoint();
    ZevFree(this);
}
