#pragma once

// Sorted array maps from a key to a pointer-size value, looked up by binary
// search. Items live in one block whose capacity is a whole number of
// growth steps, doubling when full (so n additions move O(n) items in all);
// duplicate keys are allowed. When the block cannot grow, Add refuses and
// the map stays as it was.
//
// A big map keeps a short sorted run of recent additions behind its items,
// in the same block, and merges it in when it fills: an addition in the
// middle then moves O(sqrt n) items instead of the whole tail. Indices,
// and the order of equal keys, are those of one sorted array.

#include <cstdint>

// The view of a map's fields its operations work through.
template <typename Item>
struct ZevSortedStorage;

class ZevSortedNameMap {
public:
    struct Item {
        char* name; // owned copy
        void* value;
    };

    // Case-insensitive (ASCII letters folded) until told otherwise.
    explicit ZevSortedNameMap(int itemsPerBlock = 20);
    ~ZevSortedNameMap() { Clear(); }
    ZevSortedNameMap(const ZevSortedNameMap&) = delete;
    ZevSortedNameMap& operator=(const ZevSortedNameMap&) = delete;

    // Changing the mode re-sorts before the next lookup.
    void SetCaseSensitive(bool caseSensitive);
    bool IsCaseSensitive() const { return mCaseSensitive; }
    int GetCount() const { return mCount; }

    // A null name counts as "".
    bool Add(const char* name, void* value);
    // Puts the item last, leaving the sort to the next lookup: n appends
    // and one sort instead of n sorted inserts. Items of equal names keep
    // their order of appending through that sort.
    bool Append(const char* name, void* value);
    // The name of the item stored last, without sorting first (after
    // Append: the appended one); null when empty.
    const char* GetLastStoredName() const;
    // Removes every item whose value is null, in one pass.
    void RemoveNullValues();
    // Whether two names are equal in the map's comparison.
    bool SameName(const char* a, const char* b) const { return Compare(a, b) == 0; }
    // The value of a matching item and its index; null and -1 when none.
    void* Find(const char* name, int* index = nullptr);
    // False when no item matches or its value is null.
    bool Remove(const char* name);
    // Null outside 0..count-1.
    void* GetAt(int index, const char** name = nullptr);
    // index must be valid.
    void*& GetValueRef(int index);
    // False outside 0..count-1.
    bool RemoveAt(int index);
    void Sort();
    // Binary search without sorting first.
    Item* FindItem(const char* name) const;
    void Clear();
    // Items moved within the block so far to open or close a gap or to merge
    // the recent additions: the work the map's layout costs.
    long long GetMovedItemCount() const { return mMovedItems; }

private:
    int Compare(const char* a, const char* b) const;
    ZevSortedStorage<Item> Storage() const;

    Item* mItems = nullptr;
    int mCount = 0; // recent additions included
    int mBlocks = 0;
    int mItemsPerBlock;
    int mRecentCount = 0;
    long long mMovedItems = 0;
    bool mNeedsSort = false;
    bool mCaseSensitive = false;
};

class ZevSortedPointerMap {
public:
    struct Item {
        uint64_t key;
        void* value;
    };

    // Values below 2 give 1.
    explicit ZevSortedPointerMap(int itemsPerBlock = 20);
    // A copy that cannot get its memory stays empty.
    ZevSortedPointerMap(const ZevSortedPointerMap& other);
    ZevSortedPointerMap& operator=(const ZevSortedPointerMap& other);
    ~ZevSortedPointerMap() { Clear(); }

    int GetCount() const { return mCount; }

    bool Add(uint64_t key, void* value);
    bool Add(const void* key, void* value) { return Add(KeyOf(key), value); }
    void* Find(uint64_t key, int* index = nullptr);
    bool Remove(uint64_t key);
    // Removes every item holding the value; true when one was removed.
    bool RemoveValue(void* value);
    // False when no item has the key.
    bool SetValue(uint64_t key, void* value);
    void* GetAt(int index, uint64_t* key = nullptr);
    bool RemoveAt(int index);
    // Keys become values and values keys, then the items are re-sorted.
    void SwapKeysAndValues();
    void Sort();
    Item* FindItem(uint64_t key) const;
    void Clear();
    // As for the name map.
    long long GetMovedItemCount() const { return mMovedItems; }

    static uint64_t KeyOf(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

private:
    void CopyFrom(const ZevSortedPointerMap& other);
    ZevSortedStorage<Item> Storage() const;

    Item* mItems = nullptr;
    int mCount = 0; // recent additions included
    int mBlocks = 0;
    int mItemsPerBlock;
    int mRecentCount = 0;
    long long mMovedItems = 0;
    bool mNeedsSort = false;
};
