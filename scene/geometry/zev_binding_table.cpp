/*
 * Keeps the rows of a binding table in a hand-managed array and sets up the properties of the
 * concrete table. Memory comes raw from ZevMalloc and rows are constructed in place, so the first
 * mCount slots hold live objects and the rest up to mCapacity are unconstructed. Adding and
 * copying both go through Reserve, which may move the rows and so invalidate pointers and
 * references to them. Lookups scan from the start, and an index past the end is answered with a
 * shared scratch row.
 */
#include "scene/geometry/zev_binding_table.h"

#include "scene/core/zev_alloc.h"
#include "scene/geometry/zev_entry_view.h"
#include "scene/model/zev_class_property.h"

#include <cstring>
#include <new>

// ---- entry

ZevBindingTableEntry::ZevBindingTableEntry()
{
    // Both sides start with the entry view type, so a new row has a defined kind before a caller
    // sets one.
    SetEntryType(ZevEntryView::sEntryType, true);
    SetEntryType(ZevEntryView::sEntryType, false);
}

void ZevBindingTableEntry::SetSource(const char* text) { mSource = text ? text : ""; }

void ZevBindingTableEntry::SetDestination(const char* text) { mDestination = text ? text : ""; }

void ZevBindingTableEntry::SetEntryType(const char* type, bool asSource)
{
    (asSource ? mSourceType : mDestinationType) = type ? type : "";
}

const char* ZevBindingTableEntry::GetEntryType(bool asSource) const
{
    return (asSource ? mSourceType : mDestinationType).Buffer();
}

// ---- entry list

ZevBindingTableBase::~ZevBindingTableBase() { ReleaseEntries(); }

void ZevBindingTableBase::ReleaseEntries()
{
    // Rows were built with placement new, so their destructors must run by hand before the block
    // is freed. Resetting the fields leaves a valid empty list.
    for (uint64_t i = 0; i < mCount; ++i)
        mEntries[i].~ZevBindingTableEntry();
    ZevFree(mEntries);
    mEntries = nullptr;
    mCount = 0;
    mCapacity = 0;
}

// Grows the storage without changing the row count, and does not shrink it. The new block is
// obtained before the old one is touched, so a failure leaves the list intact.
bool ZevBindingTableBase::Reserve(uint64_t capacity)
{
    if (capacity <= mCapacity)
        return true;
    // Rejects a capacity whose size in bytes would overflow size_t and yield too small a block.
    if (capacity > SIZE_MAX / sizeof(ZevBindingTableEntry))
        return false;
    void* block = ZevMalloc(static_cast<size_t>(capacity * sizeof(ZevBindingTableEntry)));
    if (!block)
        return false;
    ZevBindingTableEntry* moved = static_cast<ZevBindingTableEntry*>(block);
    for (uint64_t i = 0; i < mCount; ++i)
        new (&moved[i]) ZevBindingTableEntry(mEntries[i]);
    for (uint64_t i = 0; i < mCount; ++i)
        mEntries[i].~ZevBindingTableEntry();
    ZevFree(mEntries);
    mEntries = moved;
    mCapacity = capacity;
    return true;
}

ZevBindingTableEntry& ZevBindingTableBase::AddNewEntry()
{
    const ZevBindingTableEntry fresh;
    const uint64_t required = mCount + 1;
    if (required > mCapacity) {
        // Growth is by half, with at least one slot gained: starting empty, the capacity runs 1,
        // 2, 3, 4, 6, 9.
        const uint64_t grown = mCapacity + mCapacity / 2;
        if (!Reserve(required > grown ? required : grown))
            return GetEntry(mCount); // out of memory: the scratch entry
    }
    new (&mEntries[mCount]) ZevBindingTableEntry(fresh);
    ++mCount;
    return mEntries[mCount - 1];
}

ZevBindingTableEntry& ZevBindingTableBase::Scratch() const
{
    // The row is reset on each request, so earlier writes to it do not show up later. References
    // obtained from previous requests see the reset as well.
    mScratch = ZevBindingTableEntry();
    return mScratch;
}

ZevBindingTableEntry& ZevBindingTableBase::GetEntry(uint64_t index)
{
    return index < mCount ? mEntries[index] : Scratch();
}

const ZevBindingTableEntry& ZevBindingTableBase::GetEntry(uint64_t index) const
{
    return index < mCount ? mEntries[index] : Scratch();
}

ZevBindingTableEntry* ZevBindingTableBase::GetEntryForSource(const char* text) const
{
    for (uint64_t i = 0; i < mCount; ++i) {
        // Null is searched for as an empty text, the same way the setters store it.
        if (std::strcmp(mEntries[i].GetSource(), text ? text : "") == 0)
            return &mEntries[i];
    }
    return nullptr;
}

ZevBindingTableEntry* ZevBindingTableBase::GetEntryForDestination(const char* text) const
{
    for (uint64_t i = 0; i < mCount; ++i) {
        if (std::strcmp(mEntries[i].GetDestination(), text ? text : "") == 0)
            return &mEntries[i];
    }
    return nullptr;
}

ZevObject& ZevBindingTableBase::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    const ZevBindingTableBase& source = static_cast<const ZevBindingTableBase&>(other);
    // Matches the capacity of the source, not just its count. If memory runs out, the base object
    // has been copied but the old rows remain.
    if (!Reserve(source.mCapacity))
        return *this;
    for (uint64_t i = 0; i < mCount; ++i)
        mEntries[i].~ZevBindingTableEntry();
    for (uint64_t i = 0; i < source.mCount; ++i)
        new (&mEntries[i]) ZevBindingTableEntry(source.mEntries[i]);
    mCount = source.mCount;
    // The caller's tag belongs to the original row, so copies start without one.
    for (uint64_t i = 0; i < mCount; ++i)
        mEntries[i].SetUserDataPtr(nullptr);
    return *this;
}

// ---- table

void ZevBindingTable::ConstructProperties(bool forceSet)
{
    // The base class sets up its part first. The properties below then start empty, except the two
    // tags, which default to "shader".
    ZevBindingTableBase::ConstructProperties(forceSet);
    using Type = ZevBuiltInDataType;
    const ZevString empty;
    const ZevString shader("shader");
    TargetName = ZevInitClassProperty(*this, Type::KString, "TargetName", forceSet, empty);
    TargetType = ZevInitClassProperty(*this, Type::KString, "TargetType", forceSet, empty);
    CodeAbsoluteURL = ZevInitClassProperty(*this, Type::XRefUrl, "CodeAbsoluteURL", forceSet, empty);
    CodeRelativeURL = ZevInitClassProperty(*this, Type::XRefUrl, "CodeRelativeURL", forceSet, empty);
    CodeTAG = ZevInitClassProperty(*this, Type::KString, "CodeTAG", forceSet, shader);
    DescAbsoluteURL = ZevInitClassProperty(*this, Type::XRefUrl, "DescAbsoluteURL", forceSet, empty);
    DescRelativeURL = ZevInitClassProperty(*this, Type::XRefUrl, "DescRelativeURL", forceSet, empty);
    DescTAG = ZevInitClassProperty(*this, Type::KString, "DescTAG", forceSet, shader);
}
