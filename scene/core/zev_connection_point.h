#pragma once

// Node of the toolkit's connection graph. A point keeps its sources and its
// destinations in order; every connection is recorded at both ends (except
// one-sided ones). Sub points are filtered views of a point's lists, kept up
// to date by every change of the parent. Each change is announced through
// Notify before and after it happens.

#include "scene/core/zev_connection_list.h"

class ZevConnectionPoint;

// Decides which connections a sub point shows and which a point accepts.
// A point holds what Ref returns until it is destroyed or given another
// filter; a filter that takes no reference is only borrowed and must
// outlive every point using it, the views a parent creates included.
class ZevConnectionPointFilter {
public:
    virtual ~ZevConnectionPointFilter() = default;
    // The filter a point stores; a shared filter answers with itself after
    // taking a reference.
    virtual ZevConnectionPointFilter* Ref() { return this; }
    virtual void Unref() {}
    virtual bool IsValid(ZevConnectionPoint* point) const;
    virtual bool IsValidConnection(ZevConnectionPoint* point, int /*type*/) const { return IsValid(point); }
    virtual bool IsEqual(const ZevConnectionPointFilter* filter) const;

    // Non-zero when the filter belongs to a set whose members are pairwise
    // unequal (one generation of interned predicates): two different filters
    // of one generation are known unequal without asking IsEqual.
    unsigned GetUniqueGeneration() const { return mUniqueGeneration; }

protected:
    unsigned mUniqueGeneration = 0;
};

class ZevConnectionPoint {
public:
    enum Flag : unsigned {
        kAcceptsSources = 0x1,
        kAcceptsDestinations = 0x2,
        kOneSidedDestination = 0x4,
        kSubPoint = 0x8,
        kCreatedByParent = 0x10,
        kReserved = 0x20,
        kBeingDestroyed = 0x40,
        kDefaultFlags = kAcceptsSources | kAcceptsDestinations | kReserved,
    };

    // Set by the point itself on connections made to a one-sided destination.
    static constexpr int kOneSidedType = 0x80;

    enum NotifyKind {
        kAcceptSource = 0,
        kAcceptDestination = 1,
        kBeforeInsertSource = 2,
        kBeforeInsertDestination = 3,
        kAfterInsertSource = 4,
        kAfterInsertDestination = 5,
        kBeforeRemoveSource = 6,
        kBeforeRemoveDestination = 7,
        kAfterRemoveSource = 8,
        kAfterRemoveDestination = 9,
        kSourceReplaceBegin = 10,
        kSourceReplaceEnd = 11,
        kDestinationReplaceBegin = 12,
        kDestinationReplaceEnd = 13,
        kBeforeMoveSource = 14,
        kAfterMoveSource = 15,
    };

    explicit ZevConnectionPoint(void* owner = nullptr);
    virtual ~ZevConnectionPoint();
    ZevConnectionPoint(const ZevConnectionPoint&) = delete;
    ZevConnectionPoint& operator=(const ZevConnectionPoint&) = delete;

    // Asked of the source after a disconnection; false lets both ends release.
    virtual bool IsReferenced(ZevConnectionPoint* other, ZevConnectionPoint* point);
    // Kinds 0 and 1 are questions: false refuses the connection.
    virtual bool Notify(int kind, ZevConnectionPoint* point, int index, ZevConnectionPoint* other, int type,
                        ZevConnectionPoint* extra);
    virtual void ReleaseAfterDisconnect(ZevConnectionPoint* point);
    // False when parent already is the parent, or when memory runs out while
    // a sub point joins its new parent (it then has no parent).
    virtual bool SetParent(ZevConnectionPoint* parent);

    void* GetOwner() const { return mOwner; }
    unsigned GetFlags() const { return mFlags; }
    void SetFlags(unsigned flags) { mFlags = flags; }
    void ModifyFlags(unsigned flags, bool on) { mFlags = on ? (mFlags | flags) : (mFlags & ~flags); }
    ZevConnectionPoint* GetParent() const { return mParent; }
    ZevConnectionPointFilter* GetFilter() const { return mFilter; }
    bool IsSubPoint() const { return (mFlags & kSubPoint) != 0; }

    // Connecting. All forms refuse with nothing changed and nothing announced
    // when memory for any of the lists involved runs out.
    bool ConnectSrc(ZevConnectionPoint* source, int type);
    bool ConnectDst(ZevConnectionPoint* destination, int type);
    // Before the entry now at index; an index outside the list appends.
    bool ConnectSrcAt(int index, ZevConnectionPoint* source, int type);
    bool ConnectDstAt(int index, ZevConnectionPoint* destination, int type);
    static bool ConnectPair(ZevConnectionPoint* source, ZevConnectionPoint* destination, int type);
    static bool ConnectPairAt(ZevConnectionPoint* source, int sourceIndex, ZevConnectionPoint* destination,
                              int destinationIndex, int type);
    // Before-points name the entries the new ones go in front of (null or
    // absent appends).
    static bool ConnectPoints(ZevConnectionPoint* source, ZevConnectionPoint* sourceBefore,
                              ZevConnectionPoint* destination, ZevConnectionPoint* destinationBefore, int type);

    // Disconnecting removes the first matching entry at each end.
    bool DisconnectSrc(ZevConnectionPoint* source);
    bool DisconnectDst(ZevConnectionPoint* destination);
    bool DisconnectSrcAt(int index);
    bool DisconnectDstAt(int index);
    static bool DisconnectPoints(ZevConnectionPoint* source, ZevConnectionPoint* destination);
    void DisconnectAllSrc();
    void DisconnectAllDst();
    void DisconnectAll();

    // Replacing keeps the position in this point's list.
    bool ReplaceSrc(ZevConnectionPoint* oldSource, ZevConnectionPoint* newSource, int indexInNewSource);
    bool ReplaceDst(ZevConnectionPoint* oldDestination, ZevConnectionPoint* newDestination,
                    int indexInNewDestination);
    bool ReplaceSrcAt(int index, ZevConnectionPoint* newSource);
    bool ReplaceDstAt(int index, ZevConnectionPoint* newDestination);

    // Moves a source so that it ends at position to.
    bool MoveSrcAt(int from, int to);
    bool MoveSrc(ZevConnectionPoint* point, ZevConnectionPoint* target);
    bool SwapSrc(int a, int b);

    bool IsConnectedSrc(const ZevConnectionPoint* point) const { return FindSrc(point) != -1; }
    bool IsConnectedDst(const ZevConnectionPoint* point) const { return FindDst(point) != -1; }
    int FindSrc(const ZevConnectionPoint* point) const { return mSources.Find(point); }
    int FindDst(const ZevConnectionPoint* point) const { return mDestinations.Find(point); }
    int GetSrcCount() const { return mSources.GetCount(); }
    int GetDstCount() const { return mDestinations.GetCount(); }
    // Null, or type 0, outside the list.
    ZevConnectionPoint* GetSrc(int index) const
    {
        const ZevConnectionEntry* entry = mSources.GetAt(index);
        return entry ? entry->point : nullptr;
    }
    ZevConnectionPoint* GetDst(int index) const
    {
        const ZevConnectionEntry* entry = mDestinations.GetAt(index);
        return entry ? entry->point : nullptr;
    }
    int GetSrcType(int index) const
    {
        const ZevConnectionEntry* entry = mSources.GetAt(index);
        return entry ? entry->type : 0;
    }
    int GetDstType(int index) const
    {
        const ZevConnectionEntry* entry = mDestinations.GetAt(index);
        return entry ? entry->type : 0;
    }
    // See ZevConnectionList::GetOrderStamp.
    unsigned GetSrcOrderStamp() const { return mSources.GetOrderStamp(); }

    // One list only, nothing announced (for owners); false when the point is
    // null, the index negative or memory runs out. A one-sided entry (type
    // with kOneSidedType) is also noted in the source, which drops it when
    // destroyed.
    bool AddSrc(ZevConnectionPoint* point, int type);
    bool InsertSrcAt(int index, ZevConnectionPoint* point, int type);
    bool RemoveSrcAt(int index);
    bool AddDst(ZevConnectionPoint* point, int type);
    bool InsertDstAt(int index, ZevConnectionPoint* point, int type);
    bool RemoveDstAt(int index);

    // The sub point for the filter, created when missing (null when memory
    // runs out); a null filter gives this point.
    ZevConnectionPoint* GetSubConnect(ZevConnectionPointFilter* filter);
    ZevConnectionPoint* FindSubConnect(const ZevConnectionPointFilter* filter) const;
    int GetSubConnectCount() const { return mSubPoints.GetCount(); }
    ZevConnectionPoint* GetSubConnectAt(int index) const;
    // kind is 0 (ordinary point) or kSubPoint. False when memory runs out
    // while the new sub point is filled; it is then detached.
    bool SetFilter(ZevConnectionPointFilter* filter, unsigned kind);
    // Appends and fills; false (nothing added) when memory runs out.
    bool AddSubConnect(ZevConnectionPoint* point);
    void RemoveSubConnect(ZevConnectionPoint* point);
    void ReleaseSubConnects();
    bool AttachTo(ZevConnectionPoint* point);

    // Forgets every connection without telling anyone, then releases the
    // sub points.
    void ClearConnectionLists();

private:
    static bool AcceptsSource(ZevConnectionPoint* destination, ZevConnectionPoint* source, int type);
    static bool AcceptsDestination(ZevConnectionPoint* source, ZevConnectionPoint* destination, int type);
    static bool InsertConnection(ZevConnectionPoint* source, ZevConnectionPoint* sourceBefore,
                                 ZevConnectionPoint* destination, ZevConnectionPoint* destinationBefore, int type);
    static bool ReserveForConnection(ZevConnectionPoint* source, ZevConnectionPoint* destination, bool oneSided);
    // The view's position that matches position in the parent's list.
    static int SubIndex(const ZevConnectionList& view, const ZevConnectionList& parent, int position);
    static void MoveEntry(ZevConnectionList& list, int from, int before);
    static ZevConnectionPoint* Climb(ZevConnectionPoint* point);
    // Makes this point's lists the view of parent's lists its filter accepts.
    bool FillFrom(const ZevConnectionPoint& parent);
    // a and b are the two ends; each and its sub points hear of the
    // replacement, a first.
    static void AnnounceReplace(ZevConnectionPoint* a, int kindA, ZevConnectionPoint* b, int kindB,
                                ZevConnectionPoint* replacement);
    static void RemoveEveryEntryOf(ZevConnectionList& list, const ZevConnectionPoint* point);
    // Drops, without announcing, what DisconnectAll could not remove.
    void ForgetRemainingPeers();
    // Leaves the parent's views or forwarders; the parent becomes null.
    void LeaveParent();
    void Destroy();

    void* mOwner;
    unsigned mFlags = kDefaultFlags;
    ZevConnectionPoint* mParent = nullptr;
    ZevConnectionList mSources;
    ZevConnectionList mDestinations;
    ZevConnectionPointArray mSubPoints;
    ZevConnectionPointFilter* mFilter = nullptr;
    // Back-links, so that no point is left naming one that is gone: the
    // one-sided destinations that hold this point as a source (once per
    // connection), and the points that are not views but forward to this one.
    ZevConnectionPointArray mOneSidedDestinations;
    ZevConnectionPointArray mForwarders;
};
