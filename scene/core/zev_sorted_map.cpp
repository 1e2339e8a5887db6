#include "scene/core/zev_sorted_map.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

int FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// More blocks of items (as many again, at least one); false, with the block
// unchanged, when it cannot. Growing by a fixed step would copy the items
// once per step: quadratic in their number.
template <typename Item>
bool GrowBlocks(Item*& items, int& blocks, int itemsPerBlock)
{
    const int limit = INT_MAX / itemsPerBlock - 1;
    if (blocks >= limit)
        return false;
    const int wanted = blocks < limit - blocks ? blocks * 2 : limit;
    const int grownBlocks = wanted > blocks ? wanted : blocks + 1;
    const size_t count = static_cast<size_t>(grownBlocks) * static_cast<size_t>(itemsPerBlock);
    void* grown = ZevTryRealloc(items, sizeof(Item) * count);
    if (!grown)
        return false;
    items = static_cast<Item*>(grown);
    blocks = grownBlocks;
    return true;
}

// The insertion point of the toolkit's maps: with equal keys present the new
// item goes just before the equal item the search meets.
template <typename Compare>
int InsertionPoint(int count, Compare compareAt)
{
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = compareAt(middle);
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (order == 0)
                low = middle;
        }
    }
    return low;
}

// Index of an item equal to the key, -1 when none.
template <typename Compare>
int SearchEqual(int count, Compare compareAt)
{
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int order = compareAt(middle);
        if (order == 0)
            return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

// An owned copy of the name (null as ""); null when there is no memory.
char* CopyName(const char* name)
{
    char* copy = static_cast<char*>(ZevTryMalloc(std::strlen(name ? name : "") + 1));
    if (copy)
        std::strcpy(copy, name ? name : "");
    return copy;
}

template <typename Item>
void RemoveItem(Item* items, int& count, int index)
{
    std::memmove(static_cast<void*>(items + index), static_cast<const void*>(items + index + 1),
                 sizeof(Item) * static_cast<size_t>(count - index - 1));
    --count;
}

}  // namespace

// ---- name map ---------------------------------------------------------------

ZevSortedNameMap::ZevSortedNameMap(int itemsPerBlock) : mItemsPerBlock(itemsPerBlock < 1 ? 1 : itemsPerBlock) {}

void ZevSortedNameMap::SetCaseSensitive(bool caseSensitive)
{
    if (caseSensitive != mCaseSensitive) {
        mCaseSensitive = caseSensitive;
        mNeedsSort = true;
    }
}

int ZevSortedNameMap::Compare(const char* a, const char* b) const
{
    const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++x, ++y) {
        const int left = mCaseSensitive ? *x : FoldAscii(*x);
        const int right = mCaseSensitive ? *y : FoldAscii(*y);
        if (left != right)
            return left < right ? -1 : 1;
        if (left == 0)
            return 0;
    }
}

bool ZevSortedNameMap::GrowForOne()
{
    if (mCount < mBlocks * mItemsPerBlock)
        return true;
    return GrowBlocks(mItems, mBlocks, mItemsPerBlock);
}

bool ZevSortedNameMap::Add(const char* name, void* value)
{
    Sort();
    char* copy = GrowForOne() ? CopyName(name) : nullptr;
    if (!copy)
        return false;
    const int at = InsertionPoint(mCount, [&](int i) { return Compare(mItems[i].name, copy); });
    std::memmove(static_cast<void*>(mItems + at + 1), static_cast<const void*>(mItems + at),
                 sizeof(Item) * static_cast<size_t>(mCount - at));
    mItems[at] = {copy, value};
    ++mCount;
    return true;
}

bool ZevSortedNameMap::Append(const char* name, void* value)
{
    char* copy = GrowForOne() ? CopyName(name) : nullptr;
    if (!copy)
        return false;
    if (mCount > 0 && Compare(mItems[mCount - 1].name, copy) > 0)
        mNeedsSort = true;
    mItems[mCount++] = {copy, value};
    return true;
}

void ZevSortedNameMap::RemoveNullValues()
{
    int kept = 0;
    for (int i = 0; i < mCount; ++i) {
        if (mItems[i].value)
            mItems[kept++] = mItems[i];
        else
            ZevFree(mItems[i].name);
    }
    mCount = kept;
}

void* ZevSortedNameMap::Find(const char* name, int* index)
{
    Sort();
    const int at = SearchEqual(mCount, [&](int i) { return Compare(mItems[i].name, name); });
    if (index)
        *index = at;
    return at >= 0 ? mItems[at].value : nullptr;
}

bool ZevSortedNameMap::Remove(const char* name)
{
    int index = -1;
    if (!Find(name, &index))
        return false;
    return RemoveAt(index);
}

void* ZevSortedNameMap::GetAt(int index, const char** name)
{
    Sort();
    if (index < 0 || index >= mCount)
        return nullptr;
    if (name)
        *name = mItems[index].name;
    return mItems[index].value;
}

void*& ZevSortedNameMap::GetValueRef(int index)
{
    Sort();
    return mItems[index].value;
}

bool ZevSortedNameMap::RemoveAt(int index)
{
    Sort();
    if (index < 0 || index >= mCount)
        return false;
    ZevFree(mItems[index].name);
    RemoveItem(mItems, mCount, index);
    return true;
}

void ZevSortedNameMap::Sort()
{
    if (!mNeedsSort)
        return;
    std::stable_sort(mItems, mItems + mCount,
                     [this](const Item& a, const Item& b) { return Compare(a.name, b.name) < 0; });
    mNeedsSort = false;
}

ZevSortedNameMap::Item* ZevSortedNameMap::FindItem(const char* name) const
{
    const int at = SearchEqual(mCount, [&](int i) { return Compare(mItems[i].name, name); });
    return at >= 0 ? mItems + at : nullptr;
}

void ZevSortedNameMap::Clear()
{
    for (int i = 0; i < mCount; ++i)
        ZevFree(mItems[i].name);
    ZevFree(mItems);
    mItems = nullptr;
    mCount = 0;
    mBlocks = 0;
    mNeedsSort = false;
}

// ---- pointer map ------------------------------------------------------------

namespace {

int CompareKeys(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

ZevSortedPointerMap::ZevSortedPointerMap(int itemsPerBlock) : mItemsPerBlock(itemsPerBlock < 2 ? 1 : itemsPerBlock) {}

ZevSortedPointerMap::ZevSortedPointerMap(const ZevSortedPointerMap& other) : mItemsPerBlock(other.mItemsPerBlock)
{
    CopyFrom(other);
}

ZevSortedPointerMap& ZevSortedPointerMap::operator=(const ZevSortedPointerMap& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void ZevSortedPointerMap::CopyFrom(const ZevSortedPointerMap& other)
{
    Clear();
    if (other.mBlocks == 0)
        return;
    const size_t count = static_cast<size_t>(other.mBlocks) * static_cast<size_t>(other.mItemsPerBlock);
    void* block = ZevTryMalloc(sizeof(Item) * count);
    if (!block)
        return;
    mItems = static_cast<Item*>(block);
    std::memcpy(static_cast<void*>(mItems), static_cast<const void*>(other.mItems), sizeof(Item) * static_cast<size_t>(other.mCount));
    mCount = other.mCount;
    mBlocks = other.mBlocks;
    mItemsPerBlock = other.mItemsPerBlock;
    mNeedsSort = other.mNeedsSort;
}

bool ZevSortedPointerMap::GrowForOne()
{
    if (mCount < mBlocks * mItemsPerBlock)
        return true;
    return GrowBlocks(mItems, mBlocks, mItemsPerBlock);
}

bool ZevSortedPointerMap::Add(uint64_t key, void* value)
{
    Sort();
    if (!GrowForOne())
        return false;
    const int at = InsertionPoint(mCount, [&](int i) { return CompareKeys(mItems[i].key, key); });
    std::memmove(static_cast<void*>(mItems + at + 1), static_cast<const void*>(mItems + at),
                 sizeof(Item) * static_cast<size_t>(mCount - at));
    mItems[at] = {key, value};
    ++mCount;
    return true;
}

void* ZevSortedPointerMap::Find(uint64_t key, int* index)
{
    Sort();
    const int at = SearchEqual(mCount, [&](int i) { return CompareKeys(mItems[i].key, key); });
    if (index)
        *index = at;
    return at >= 0 ? mItems[at].value : nullptr;
}

bool ZevSortedPointerMap::Remove(uint64_t key)
{
    int index = -1;
    if (!Find(key, &index))
        return false;
    return RemoveAt(index);
}

bool ZevSortedPointerMap::RemoveValue(void* value)
{
    Sort();
    bool removed = false;
    for (int i = 0; i < mCount;) {
        if (mItems[i].value == value) {
            RemoveItem(mItems, mCount, i);
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

bool ZevSortedPointerMap::SetValue(uint64_t key, void* value)
{
    int index = -1;
    Find(key, &index);
    if (index < 0)
        return false;
    mItems[index].value = value;
    return true;
}

void* ZevSortedPointerMap::GetAt(int index, uint64_t* key)
{
    Sort();
    if (index < 0 || index >= mCount)
        return nullptr;
    if (key)
        *key = mItems[index].key;
    return mItems[index].value;
}

bool ZevSortedPointerMap::RemoveAt(int index)
{
    Sort();
    if (index < 0 || index >= mCount)
        return false;
    RemoveItem(mItems, mCount, index);
    return true;
}

void ZevSortedPointerMap::SwapKeysAndValues()
{
    for (int i = 0; i < mCount; ++i) {
        const uint64_t key = mItems[i].key;
        mItems[i].key = KeyOf(mItems[i].value);
        mItems[i].value = reinterpret_cast<void*>(static_cast<uintptr_t>(key));
    }
    mNeedsSort = true;
    Sort();
}

void ZevSortedPointerMap::Sort()
{
    if (!mNeedsSort)
        return;
    std::sort(mItems, mItems + mCount, [](const Item& a, const Item& b) { return a.key < b.key; });
    mNeedsSort = false;
}

ZevSortedPointerMap::Item* ZevSortedPointerMap::FindItem(uint64_t key) const
{
    const int at = SearchEqual(mCount, [&](int i) { return CompareKeys(mItems[i].key, key); });
    return at >= 0 ? mItems + at : nullptr;
}

void ZevSortedPointerMap::Clear()
{
    ZevFree(mItems);
    mItems = nullptr;
    mCount = 0;
    mBlocks = 0;
    mNeedsSort = false;
}
