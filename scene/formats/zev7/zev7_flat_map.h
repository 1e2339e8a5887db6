#pragma once

// A hash map of small keys (ids, object pointers) to small values, held in
// one array: the reader looks up both ends of every connection and records
// every object it makes, and a node allocated per entry costs an
// allocation each and a cache miss per look-up. Open addressing with
// linear probing, at most three quarters full, each slot's state in a byte
// array beside the entries (no padding per entry); an erased entry leaves a
// mark that look-ups step over and inserts reuse. The first value emplaced
// under a key stays, as with the standard maps.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

template <typename Key, typename Value>
class Zev7FlatMap {
    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>,
                  "keys and values are copied as they are");

public:
    size_t size() const { return mCount; }
    bool empty() const { return mCount == 0; }

    void clear()
    {
        mSlots.clear();
        mStates.clear();
        mCount = 0;
        mUsed = 0;
    }

    // Room for count entries without a rehash.
    void reserve(size_t count)
    {
        size_t capacity = 16;
        while (!Fits(count, capacity))
            capacity *= 2;
        if (capacity > mSlots.size())
            Rehash(capacity);
    }

    // Adds key with value unless key is there; whether it was added.
    bool emplace(const Key& key, const Value& value)
    {
        if (!Fits(mUsed + 1, mSlots.size())) {
            // Erased marks crowding a table of few entries go with a rehash
            // at its size; else it doubles.
            const size_t size = mSlots.size();
            Rehash(size < 16 ? 16 : Fits(2 * (mCount + 1), size) ? size : size * 2);
        }
        const size_t mask = mSlots.size() - 1;
        size_t reuse = mSlots.size();
        for (size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
            if (mStates[slot] == kEmpty) {
                size_t target = slot;
                if (reuse < mSlots.size())
                    target = reuse;
                else
                    ++mUsed;
                mSlots[target] = Slot{key, value};
                mStates[target] = kFull;
                ++mCount;
                return true;
            }
            if (mStates[slot] == kErased) {
                if (reuse == mSlots.size())
                    reuse = slot;
            } else if (mSlots[slot].key == key) {
                return false;
            }
        }
    }

    // The value held under key; null when there is none.
    Value* find(const Key& key)
    {
        const Slot* slot = Locate(key);
        return slot ? const_cast<Value*>(&slot->value) : nullptr;
    }
    const Value* find(const Key& key) const
    {
        const Slot* slot = Locate(key);
        return slot ? &slot->value : nullptr;
    }
    size_t count(const Key& key) const { return Locate(key) ? 1 : 0; }

    // Removes key; whether it was there.
    bool erase(const Key& key)
    {
        const Slot* slot = Locate(key);
        if (!slot)
            return false;
        mStates[static_cast<size_t>(slot - mSlots.data())] = kErased;
        --mCount;
        return true;
    }

    // Calls visit(key, value) for every entry, in no particular order.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (size_t i = 0; i < mSlots.size(); ++i) {
            if (mStates[i] == kFull)
                visit(mSlots[i].key, mSlots[i].value);
        }
    }

private:
    enum State : uint8_t { kEmpty = 0, kFull = 1, kErased = 2 };
    struct Slot {
        Key key;
        Value value;
    };

    // Whether used slots leave a quarter of capacity empty.
    static bool Fits(size_t used, size_t capacity) { return used * 4 <= capacity * 3; }

    static size_t Hash(const Key& key)
    {
        uint64_t bits;
        if constexpr (std::is_pointer_v<Key>)
            bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        else
            bits = static_cast<uint64_t>(key);
        // Ids count up and pointers share their low bits: mixed so that
        // neighbours spread over the table.
        bits ^= bits >> 33;
        bits *= 0xFF51AFD7ED558CCDull;
        bits ^= bits >> 33;
        return static_cast<size_t>(bits);
    }

    const Slot* Locate(const Key& key) const
    {
        if (mSlots.empty())
            return nullptr;
        const size_t mask = mSlots.size() - 1;
        for (size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
            if (mStates[slot] == kEmpty)
                return nullptr;
            if (mStates[slot] == kFull && mSlots[slot].key == key)
                return &mSlots[slot];
        }
    }

    // Into a table of capacity slots (a power of two the entries fit),
    // leaving the erased marks behind.
    void Rehash(size_t capacity)
    {
        std::vector<Slot> oldSlots;
        std::vector<uint8_t> oldStates;
        oldSlots.swap(mSlots);
        oldStates.swap(mStates);
        mSlots.resize(capacity);
        mStates.assign(capacity, kEmpty);
        mCount = 0;
        mUsed = 0;
        for (size_t i = 0; i < oldSlots.size(); ++i) {
            if (oldStates[i] == kFull)
                emplace(oldSlots[i].key, oldSlots[i].value);
        }
    }

    std::vector<Slot> mSlots;
    std::vector<uint8_t> mStates;
    // Entries held, and slots not empty (entries and erased marks): the
    // probes end at an empty slot, so some must stay empty.
    size_t mCount = 0;
    size_t mUsed = 0;
};
