/*
 * Keeps objects in an array of slots and stores each slot's index in the object itself, so removal
 * can go straight to it. TakeSlot turns a slot into a hole, and Compact closes the holes and
 * corrects the stored indices. An object can hold only one index, so its further entries are
 * counted as irregular and found by search. Marked entries may point to freed memory and must not
 * be read through.
 */
#include "scene/core/zev_listed_objects.h"

#include "scene/core/zev_object.h"

void ZevListedObjects::Add(ZevObject* object)
{
    if (!object)
        return;
    // Waiting until holes reach half the slots, such as 5 of 10, spreads the cost of compacting
    // over many removals.
    if (mHoles > 0 && mHoles >= mSlots.GetCount() / 2)
        Compact();
    const int at = mSlots.Add(Slot{object, false});
    if (at < 0)
        return;
    // An object keeps the slot of the list it joined first; a second entry
    // (here or in another manager) is found by searching.
    if (!object->mListedIn) {
        object->mListedIn = this;
        object->mManagerSlot = at;
    } else {
        ++mIrregular;
    }
}

int ZevListedObjects::FindSlot(const ZevObject* object) const
{
    if (object->mListedIn == this)
        return object->mManagerSlot;
    // Zero means that each unmarked entry here owns its object's slot. Removals do not lower the
    // count; one that is too high costs only a needless search.
    if (mIrregular == 0)
        return -1;
    for (int i = 0; i < mSlots.GetCount(); ++i) {
        if (mSlots[i].object == object && !mSlots[i].marked)
            return i;
    }
    return -1;
}

void ZevListedObjects::Release(ZevObject* object, int slot)
{
    TakeSlot(slot);
    if (object->mListedIn != this)
        return;
    // Both fields must be cleared before FindSlot, which would otherwise return the slot just
    // emptied.
    object->mListedIn = nullptr;
    object->mManagerSlot = -1;
    // Listed here a second time: that entry keeps the slot now.
    const int next = FindSlot(object);
    if (next >= 0) {
        object->mListedIn = this;
        object->mManagerSlot = next;
    }
}

void ZevListedObjects::Remove(ZevObject* object)
{
    const int slot = object ? FindSlot(object) : -1;
    if (slot >= 0)
        Release(object, slot);
}

void ZevListedObjects::TakeSlot(int slot)
{
    mSlots[slot].object = nullptr;
    mSlots[slot].marked = false;
    ++mHoles;
    // A list emptied by its last removals starts again from nothing.
    if (mHoles == mSlots.GetCount()) {
        mSlots.Clear();
        mHoles = 0;
        ++mLayoutVersion;
    }
}

void ZevListedObjects::MarkForRemoval(ZevObject* object)
{
    const int slot = object ? FindSlot(object) : -1;
    if (slot < 0)
        return;
    mSlots[slot].marked = true;
    ++mMarked;
    // The object may be freed before ApplyMarked, so the link is cut while it can still be read.
    if (object->mListedIn == this) {
        object->mListedIn = nullptr;
        object->mManagerSlot = -1;
    }
}

void ZevListedObjects::ApplyMarked()
{
    for (int i = 0; mMarked > 0 && i < mSlots.GetCount(); ++i) {
        if (mSlots[i].object && mSlots[i].marked) {
            --mMarked;
            TakeSlot(i);
        }
    }
    // DropFreed can take a marked entry without lowering mMarked, so the count may still be above
    // zero here.
    mMarked = 0;
}

ZevObject* ZevListedObjects::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    // Holes would shift the index, so even this const read may move slots and raise the layout
    // version.
    if (mHoles > 0)
        const_cast<ZevListedObjects*>(this)->Compact();
    return mSlots[index].object;
}

void ZevListedObjects::DropFreed(const ZevObject* object, int slotHint)
{
    if (slotHint >= 0) {
        // The slot can hold another object by now, so the address is compared first.
        if (slotHint < mSlots.GetCount() && mSlots[slotHint].object == object)
            TakeSlot(slotHint);
        return;
    }
    for (int i = 0; i < mSlots.GetCount(); ++i) {
        if (mSlots[i].object == object) {
            TakeSlot(i);
            return;
        }
    }
}

bool ZevListedObjects::ContainsUnmarked(const ZevObject* object) const
{
    if (!object)
        return false;
    for (const Slot& slot : mSlots) {
        if (slot.object == object && !slot.marked)
            return true;
    }
    return false;
}

void ZevListedObjects::Compact()
{
    int kept = 0;
    mIrregular = 0;
    for (int i = 0; i < mSlots.GetCount(); ++i) {
        const Slot slot = mSlots[i];
        if (!slot.object)
            continue;
        // A marked object may be freed already: it is not read.
        if (!slot.marked) {
            // Slots A, hole, B, A become A, B, A: B's index goes from 2 to 1, and the second A
            // counts as irregular because its object names slot 0.
            if (slot.object->mListedIn == this && slot.object->mManagerSlot == i)
                slot.object->mManagerSlot = kept;
            else
                ++mIrregular;
        }
        mSlots[kept++] = slot;
    }
    mSlots.SetCount(kept);
    mHoles = 0;
    ++mLayoutVersion;
}

void ZevListedObjects::FreeStorage()
{
    for (const Slot& slot : mSlots) {
        if (slot.object && !slot.marked && slot.object->mListedIn == this) {
            slot.object->mListedIn = nullptr;
            slot.object->mManagerSlot = -1;
        }
    }
    mSlots.Clear();
    mHoles = 0;
    mMarked = 0;
    mIrregular = 0;
    ++mLayoutVersion;
}
