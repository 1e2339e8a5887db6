#pragma once

// A hash map of small keys (ids, object pointers) to small values, held in
// one array: the reader looks up both ends of every connection and records
// every object it makes, and a node allocated per entry costs an
// allocation each and a cache miss per look-up. Open addressing with
// linear probing; an erased entry leaves a mark that look-ups step over and
// inserts reuse. The first value emplaced under a key stays, as with the
// standard maps.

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
        mCount = 0;
        mUsed = 0;
    }

    // Room for count entries without a rehash.
    void reserve(size_t count)
    {
        size_t capacity = 16;
        while (capacity / 2 < count)
            capacity *= 2;
        if (capacity > mSlots.size())
            Rehash(capacity);
    }

    // Adds key with value unless key is there; whether it was added.
    bool emplace(const Key& key, const Value& value)
    {
        if ((mUsed + 1) * 2 > mSlots.size())
            Rehash(mSlots.size() < 16 ? 16 : (mCount + 1) * 4 > mSlots.size() ? mSlots.size() * 2 : mSlots.size());
        const size_t mask = mSlots.size() - 1;
        size_t reuse = mSlots.size();
        for (size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
            Slot& at = mSlots[slot];
            if (at.state == kEmpty) {
                Slot& target = reuse < mSlots.size() ? mSlots[reuse] : at;
                if (&target == &at)
                    ++mUsed;
                target.key = key;
                target.value = value;
                target.state = kFull;
                ++mCount;
                return true;
            }
            if (at.state == kErased) {
                if (reuse == mSlots.size())
                    reuse = slot;
            } else if (at.key == key) {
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
        Slot* slot = const_cast<Slot*>(Locate(key));
        if (!slot)
            return false;
        slot->state = kErased;
        --mCount;
        return true;
    }

    // Calls visit(key, value) for every entry, in no particular order.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (const Slot& slot : mSlots) {
            if (slot.state == kFull)
                visit(slot.key, slot.value);
        }
    }

private:
    enum State : uint8_t { kEmpty = 0, kFull = 1, kErased = 2 };
    struct Slot {
        Key key;
        Value value;
        State state;
    };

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
            const Slot& at = mSlots[slot];
            if (at.state == kEmpty)
                return nullptr;
            if (at.state == kFull && at.key == key)
                return &at;
        }
    }

    // Into a table of capacity slots (a power of two at least twice the
    // entries), leaving the erased marks behind.
    void Rehash(size_t capacity)
    {
        std::vector<Slot> old;
        old.swap(mSlots);
        mSlots.assign(capacity, Slot{Key{}, Value{}, kEmpty});
        mCount = 0;
        mUsed = 0;
        for (const Slot& slot : old) {
            if (slot.state == kFull)
                emplace(slot.key, slot.value);
        }
    }

    std::vector<Slot> mSlots;
    // Entries held, and slots not empty (entries and erased marks): the
    // probes end at an empty slot, so some must stay empty.
    size_t mCount = 0;
    size_t mUsed = 0;
};
