#include "scene/core/zev_sorted_map.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// The fields of a map, seen together. The block holds the main items (its
// capacity of them), then, for big maps, room for a run of recent additions.
// Both are in key order; a merge folds the run into the main items.
template <typename Item>
struct ZevSortedStorage {
    // A recent item with the number of main items that come before it: its
    // index in the map is that number plus its place in the run, so equal
    // keys keep the order one array would give them.
    struct Recent {
        Item item;
        int mainBefore;
    };

    // Below this capacity items go straight into the main items: the moves
    // are few and the block keeps no room for a run.
    static constexpr int kRunFromCapacity = 512;

    // With r places an addition moves about r/4 recent items, and a merge
    // every r additions about n main items: least near r = 2 sqrt(n).
    static int RunCapacity(int capacity)
    {
        return capacity < kRunFromCapacity ? 0 : static_cast<int>(2.0 * std::sqrt(static_cast<double>(capacity)));
    }

    static size_t BlockBytes(int capacity)
    {
        return sizeof(Item) * static_cast<size_t>(capacity) +
               sizeof(Recent) * static_cast<size_t>(RunCapacity(capacity));
    }

    Item*& items;
    int& count; // main and recent items
    int& blocks;
    int& recentCount;
    long long& moved;
    const int itemsPerBlock;

    int Capacity() const { return blocks * itemsPerBlock; }
    int MainCount() const { return count - recentCount; }
    Recent* Run() const
    {
        return reinterpret_cast<Recent*>(reinterpret_cast<char*>(items) + sizeof(Item) * static_cast<size_t>(Capacity()));
    }

    // How many recent items have a smaller index, known to be within
    // from..to.
    int RecentBefore(int index, int from, int to) const
    {
        const Recent* run = Run();
        while (from < to) {
            const int middle = (from + to) / 2;
            if (run[middle].mainBefore + middle < index)
                from = middle + 1;
            else
                to = middle;
        }
        return from;
    }
    int RecentBefore(int index) const { return RecentBefore(index, 0, recentCount); }

    // The item at the index, with k = RecentBefore(index) within from..to.
    Item* At(int index, int from, int to, int& k) const
    {
        if (recentCount == 0) {
            k = 0;
            return items + index;
        }
        k = RecentBefore(index, from, to);
        Recent* run = Run();
        if (k < recentCount && run[k].mainBefore + k == index)
            return &run[k].item;
        return items + (index - k);
    }

    // index must be valid.
    Item* At(int index) const
    {
        int k = 0;
        return At(index, 0, recentCount, k);
    }

    // With no recent items, or when at most one item equals the key, the
    // main items are searched on their own and the run only where the key
    // falls among them: below is the number of items below the key, equal
    // the number equal to it (2 for more). Otherwise the probes of one
    // sorted array are replayed, as only they say which of several equal
    // items a search meets. order(item) is the item's order against the key.
    template <typename Order>
    bool SearchApart(Order order, int& below, int& equal) const
    {
        if (recentCount == 0)
            return false;
        // The main items below the key; whether a probe met an equal one.
        int low = 0;
        int high = MainCount();
        bool met = false;
        while (low < high) {
            const int middle = (low + high) / 2;
            const int result = order(items[middle]);
            if (result < 0) {
                low = middle + 1;
            } else {
                high = middle;
                met = met || result == 0;
            }
        }
        const int main = low;
        equal = 0;
        if (main < MainCount() && (met || order(items[main]) == 0))
            equal = main + 1 < MainCount() && order(items[main + 1]) == 0 ? 2 : 1;
        if (equal > 1)
            return false;
        // Recent items placed before an earlier main item are below the key,
        // those placed after main item `main` are not; only the ones placed
        // just before it need comparing.
        const Recent* run = Run();
        auto firstPlacedFrom = [run, this](int mainIndex) {
            int from = 0;
            int to = recentCount;
            while (from < to) {
                const int middle = (from + to) / 2;
                if (run[middle].mainBefore < mainIndex)
                    from = middle + 1;
                else
                    to = middle;
            }
            return from;
        };
        int first = firstPlacedFrom(main);
        int last = firstPlacedFrom(main + 1);
        while (first < last) {
            const int middle = (first + last) / 2;
            if (order(run[middle].item) < 0)
                first = middle + 1;
            else
                last = middle;
        }
        if (first < recentCount && order(run[first].item) == 0)
            equal += first + 1 < recentCount && order(run[first + 1].item) == 0 ? 2 : 1;
        below = main + first;
        return equal <= 1;
    }

    // The binary search of one sorted array over 0..count-1, probing the
    // middle (rounded down) and stopping at the first equal item it meets:
    // that item's index (met set), or where the key would go. Each probe
    // narrows the part of the run the next one looks in.
    template <typename Order>
    int Probe(Order order, bool& met) const
    {
        int low = 0;
        int high = count - 1;
        int kLow = 0;
        int kHigh = recentCount;
        met = false;
        while (low <= high) {
            const int middle = low + (high - low) / 2;
            int k = 0;
            const int result = order(*At(middle, kLow, kHigh, k));
            if (result == 0) {
                met = true;
                return middle;
            }
            if (result < 0) {
                low = middle + 1;
                kLow = k;
            } else {
                high = middle - 1;
                kHigh = k;
            }
        }
        return low;
    }

    // With equal keys present a new item goes just before the equal item the
    // search meets.
    template <typename Order>
    int InsertionPoint(Order order) const
    {
        int below = 0;
        int equal = 0;
        if (SearchApart(order, below, equal))
            return below;
        bool met = false;
        return Probe(order, met);
    }

    // Index of an item equal to the key, -1 when none.
    template <typename Order>
    int SearchEqual(Order order) const
    {
        int below = 0;
        int equal = 0;
        if (SearchApart(order, below, equal))
            return equal == 1 ? below : -1;
        bool met = false;
        const int at = Probe(order, met);
        return met ? at : -1;
    }

    // More blocks (as many again, at least one); false, with the block
    // unchanged, when it cannot. Growing by a fixed step would copy the
    // items once per step: quadratic in their number.
    bool GrowForOne()
    {
        if (count < Capacity())
            return true;
        const int limit = INT_MAX / itemsPerBlock - 1;
        if (blocks >= limit)
            return false;
        const int wanted = blocks < limit - blocks ? blocks * 2 : limit;
        const int grownBlocks = wanted > blocks ? wanted : blocks + 1;
        void* grown = ZevTryRealloc(items, BlockBytes(grownBlocks * itemsPerBlock));
        if (!grown)
            return false;
        const size_t oldRunOffset = sizeof(Item) * static_cast<size_t>(Capacity());
        items = static_cast<Item*>(grown);
        blocks = grownBlocks;
        if (recentCount > 0)
            std::memmove(static_cast<void*>(Run()), static_cast<const char*>(grown) + oldRunOffset,
                         sizeof(Recent) * static_cast<size_t>(recentCount));
        return true;
    }

    // From the back, without comparing: each recent item knows how many
    // main items precede it.
    void Merge()
    {
        if (recentCount == 0)
            return;
        const Recent* run = Run();
        int main = MainCount();
        int to = count;
        for (int k = recentCount - 1; k >= 0; --k) {
            const int after = main - run[k].mainBefore;
            if (after > 0) {
                to -= after;
                main -= after;
                std::memmove(static_cast<void*>(items + to), static_cast<const void*>(items + main),
                             sizeof(Item) * static_cast<size_t>(after));
                moved += after;
            }
            items[--to] = run[k].item;
            ++moved;
        }
        recentCount = 0;
    }

    // The block must have room for one more item.
    void InsertAt(int index, const Item& item)
    {
        const int room = RunCapacity(Capacity());
        if (recentCount == room)
            Merge();
        if (room == 0 || (recentCount == 0 && index == count)) {
            const int after = count - index;
            std::memmove(static_cast<void*>(items + index + 1), static_cast<const void*>(items + index),
                         sizeof(Item) * static_cast<size_t>(after));
            moved += after;
            items[index] = item;
            ++count;
            return;
        }
        const int k = RecentBefore(index);
        Recent* run = Run();
        std::memmove(static_cast<void*>(run + k + 1), static_cast<const void*>(run + k),
                     sizeof(Recent) * static_cast<size_t>(recentCount - k));
        moved += recentCount - k;
        run[k] = {item, index - k};
        ++recentCount;
        ++count;
    }

    // index must be valid.
    void RemoveAt(int index)
    {
        const int k = RecentBefore(index);
        Recent* run = Run();
        if (k < recentCount && run[k].mainBefore + k == index) {
            std::memmove(static_cast<void*>(run + k), static_cast<const void*>(run + k + 1),
                         sizeof(Recent) * static_cast<size_t>(recentCount - k - 1));
            moved += recentCount - k - 1;
            --recentCount;
            --count;
            return;
        }
        const int main = index - k;
        const int after = MainCount() - main - 1;
        std::memmove(static_cast<void*>(items + main), static_cast<const void*>(items + main + 1),
                     sizeof(Item) * static_cast<size_t>(after));
        moved += after;
        // The recent items from k on come after the removed one.
        for (int i = k; i < recentCount; ++i)
            --run[i].mainBefore;
        --count;
    }

    // Keeps, in order and in one pass, the items for which keep(item) holds.
    template <typename Keep>
    void KeepOnly(Keep keep)
    {
        Merge();
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            if (keep(items[i]))
                items[kept++] = items[i];
        }
        count = kept;
    }
};

namespace {

int FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// An owned copy of the name (null as ""); null when there is no memory.
char* CopyName(const char* name)
{
    char* copy = static_cast<char*>(ZevTryMalloc(std::strlen(name ? name : "") + 1));
    if (copy)
        std::strcpy(copy, name ? name : "");
    return copy;
}

}  // namespace

// ---- name map ---------------------------------------------------------------

// Const lookups read through the same view; only the mutating members change
// anything through it.
ZevSortedStorage<ZevSortedNameMap::Item> ZevSortedNameMap::Storage() const
{
    auto* self = const_cast<ZevSortedNameMap*>(this);
    return {self->mItems, self->mCount, self->mBlocks, self->mRecentCount, self->mMovedItems, mItemsPerBlock};
}

ZevSortedNameMap::ZevSortedNameMap(int itemsPerBlock) : mItemsPerBlock(itemsPerBlock < 1 ? 1 : itemsPerBlock) {}

void ZevSortedNameMap::SetCaseSensitive(bool caseSensitive)
{
    if (caseSensitive != mCaseSensitive) {
        // The recent run is in the old order: fold it in before re-sorting.
        Storage().Merge();
        mCaseSensitive = caseSensitive;
        mNeedsSort = true;
    }
}

int ZevSortedNameMap::Compare(const char* a, const char* b) const
{
    const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    // Equal bytes are equal in both modes: fold only where they differ.
    for (;; ++x, ++y) {
        if (*x == *y) {
            if (*x == 0)
                return 0;
            continue;
        }
        const int left = mCaseSensitive ? *x : FoldAscii(*x);
        const int right = mCaseSensitive ? *y : FoldAscii(*y);
        if (left != right)
            return left < right ? -1 : 1;
    }
}

bool ZevSortedNameMap::Add(const char* name, void* value)
{
    Sort();
    auto storage = Storage();
    char* copy = storage.GrowForOne() ? CopyName(name) : nullptr;
    if (!copy)
        return false;
    const int at = storage.InsertionPoint([&](const Item& item) { return Compare(item.name, copy); });
    storage.InsertAt(at, {copy, value});
    return true;
}

const char* ZevSortedNameMap::GetLastStoredName() const { return mCount > 0 ? Storage().At(mCount - 1)->name : nullptr; }

bool ZevSortedNameMap::Append(const char* name, void* value)
{
    auto storage = Storage();
    storage.Merge();
    char* copy = storage.GrowForOne() ? CopyName(name) : nullptr;
    if (!copy)
        return false;
    if (mCount > 0 && Compare(mItems[mCount - 1].name, copy) > 0)
        mNeedsSort = true;
    mItems[mCount++] = {copy, value};
    return true;
}

void ZevSortedNameMap::RemoveNullValues()
{
    Storage().KeepOnly([](const Item& item) {
        if (!item.value)
            ZevFree(item.name);
        return item.value != nullptr;
    });
}

void* ZevSortedNameMap::Find(const char* name, int* index)
{
    Sort();
    const auto storage = Storage();
    const int at = storage.SearchEqual([&](const Item& item) { return Compare(item.name, name); });
    if (index)
        *index = at;
    return at >= 0 ? storage.At(at)->value : nullptr;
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
    const Item* item = Storage().At(index);
    if (name)
        *name = item->name;
    return item->value;
}

void*& ZevSortedNameMap::GetValueRef(int index)
{
    Sort();
    return Storage().At(index)->value;
}

bool ZevSortedNameMap::RemoveAt(int index)
{
    Sort();
    if (index < 0 || index >= mCount)
        return false;
    auto storage = Storage();
    ZevFree(storage.At(index)->name);
    storage.RemoveAt(index);
    return true;
}

void ZevSortedNameMap::Sort()
{
    if (!mNeedsSort)
        return;
    Storage().Merge();
    std::stable_sort(mItems, mItems + mCount,
                     [this](const Item& a, const Item& b) { return Compare(a.name, b.name) < 0; });
    mNeedsSort = false;
}

ZevSortedNameMap::Item* ZevSortedNameMap::FindItem(const char* name) const
{
    const auto storage = Storage();
    const int at = storage.SearchEqual([&](const Item& item) { return Compare(item.name, name); });
    return at >= 0 ? storage.At(at) : nullptr;
}

void ZevSortedNameMap::Clear()
{
    const auto storage = Storage();
    for (int i = 0; i < mCount; ++i)
        ZevFree(storage.At(i)->name);
    ZevFree(mItems);
    mItems = nullptr;
    mCount = 0;
    mRecentCount = 0;
    mBlocks = 0;
    mNeedsSort = false;
}

// ---- pointer map ------------------------------------------------------------

namespace {

int CompareKeys(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

ZevSortedStorage<ZevSortedPointerMap::Item> ZevSortedPointerMap::Storage() const
{
    auto* self = const_cast<ZevSortedPointerMap*>(this);
    return {self->mItems, self->mCount, self->mBlocks, self->mRecentCount, self->mMovedItems, mItemsPerBlock};
}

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
    const auto from = other.Storage();
    void* block = ZevTryMalloc(from.BlockBytes(from.Capacity()));
    if (!block)
        return;
    mItems = static_cast<Item*>(block);
    mBlocks = other.mBlocks;
    mItemsPerBlock = other.mItemsPerBlock;
    const auto to = Storage();
    std::memcpy(static_cast<void*>(mItems), static_cast<const void*>(other.mItems),
                sizeof(Item) * static_cast<size_t>(from.MainCount()));
    std::memcpy(static_cast<void*>(to.Run()), static_cast<const void*>(from.Run()),
                sizeof(*from.Run()) * static_cast<size_t>(other.mRecentCount));
    mCount = other.mCount;
    mRecentCount = other.mRecentCount;
    mNeedsSort = other.mNeedsSort;
}

bool ZevSortedPointerMap::Add(uint64_t key, void* value)
{
    Sort();
    auto storage = Storage();
    if (!storage.GrowForOne())
        return false;
    const int at = storage.InsertionPoint([&](const Item& item) { return CompareKeys(item.key, key); });
    storage.InsertAt(at, {key, value});
    return true;
}

void* ZevSortedPointerMap::Find(uint64_t key, int* index)
{
    Sort();
    const auto storage = Storage();
    const int at = storage.SearchEqual([&](const Item& item) { return CompareKeys(item.key, key); });
    if (index)
        *index = at;
    return at >= 0 ? storage.At(at)->value : nullptr;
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
    const int before = mCount;
    Storage().KeepOnly([value](const Item& item) { return item.value != value; });
    return mCount != before;
}

bool ZevSortedPointerMap::SetValue(uint64_t key, void* value)
{
    int index = -1;
    Find(key, &index);
    if (index < 0)
        return false;
    Storage().At(index)->value = value;
    return true;
}

void* ZevSortedPointerMap::GetAt(int index, uint64_t* key)
{
    Sort();
    if (index < 0 || index >= mCount)
        return nullptr;
    const Item* item = Storage().At(index);
    if (key)
        *key = item->key;
    return item->value;
}

bool ZevSortedPointerMap::RemoveAt(int index)
{
    Sort();
    if (index < 0 || index >= mCount)
        return false;
    Storage().RemoveAt(index);
    return true;
}

void ZevSortedPointerMap::SwapKeysAndValues()
{
    Storage().Merge();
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
    Storage().Merge();
    std::sort(mItems, mItems + mCount, [](const Item& a, const Item& b) { return a.key < b.key; });
    mNeedsSort = false;
}

ZevSortedPointerMap::Item* ZevSortedPointerMap::FindItem(uint64_t key) const
{
    const auto storage = Storage();
    const int at = storage.SearchEqual([&](const Item& item) { return CompareKeys(item.key, key); });
    return at >= 0 ? storage.At(at) : nullptr;
}

void ZevSortedPointerMap::Clear()
{
    ZevFree(mItems);
    mItems = nullptr;
    mCount = 0;
    mRecentCount = 0;
    mBlocks = 0;
    mNeedsSort = false;
}
