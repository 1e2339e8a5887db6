#pragma once

// One of the manager's object lists, in creation order. Each listed object
// keeps its slot, so taking it out costs the same at any length: the slot
// becomes a hole, and holes are closed up (order kept) before an index is
// read, or when they are half the list. While a removal batch is open a
// removed object stays listed, marked, until the batch ends.

#include "scene/core/zev_array.h"

class ZevObject;

class ZevListedObjects {
public:
    ZevListedObjects() = default;
    ZevListedObjects(const ZevListedObjects&) = delete;
    ZevListedObjects& operator=(const ZevListedObjects&) = delete;

    // At the end; no duplicate check.
    void Add(ZevObject* object);
    // Its first occurrence; nothing when it is not listed. A listed object
    // must still be alive.
    void Remove(ZevObject* object);
    // Stays listed until ApplyMarked; the object may be freed meanwhile.
    void MarkForRemoval(ZevObject* object);
    // Takes every marked object out.
    void ApplyMarked();

    // Marked objects count until the batch ends.
    int GetCount() const { return mSlots.GetCount() - mHoles; }
    // Null outside 0 .. count-1.
    ZevObject* GetAt(int index) const;
    // By address only: safe for pointers to freed objects. Marked objects
    // do not count.
    bool ContainsUnmarked(const ZevObject* object) const;
    // Changes whenever indices or slots move.
    int GetLayoutVersion() const { return mLayoutVersion; }

    // The raw slots, holes included, for walks that destroy as they go and
    // must not close the list up at each step.
    int GetSlotCount() const { return mSlots.GetCount(); }
    // Null for a hole or a marked object.
    ZevObject* GetSlot(int slot) const
    {
        return mSlots[slot].marked ? nullptr : mSlots[slot].object;
    }
    // After the object was freed: its entry, if it is still listed (it
    // belonged to another manager), goes without the object being read.
    // With a hint only that slot is looked at; without, the list.
    void DropFreed(const ZevObject* object, int slotHint);
    void FreeStorage();

private:
    struct Slot {
        ZevObject* object;
        bool marked;
    };

    // The object's slot here, or -1; a search runs only when some object
    // is listed twice or also in another list.
    int FindSlot(const ZevObject* object) const;
    // The slot becomes a hole and the object forgets it.
    void Release(ZevObject* object, int slot);
    void TakeSlot(int slot);
    // Holes out, order kept, every object told its new slot.
    void Compact();

    ZevArray<Slot> mSlots;
    int mHoles = 0;
    int mMarked = 0;
    // Entries of objects whose slot belongs to another entry or list.
    int mIrregular = 0;
    int mLayoutVersion = 0;
};
