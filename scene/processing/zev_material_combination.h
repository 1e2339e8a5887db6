#pragma once

// What one polygon shows for the material converter: a material, its index
// among the node's materials, and per texture channel a texture with its
// blend mode; and a hash table keyed by it, whose entries keep the order
// they were added in.

#include "scene/core/zev_array.h"
#include "scene/geometry/zev_layer_element.h"

#include <cstddef>
#include <cstdint>

class ZevSurfaceMaterial;
class ZevTexture;

struct ZevMaterialCombination {
    static constexpr int kChannelCount = ZevLayerElement::kChannelCount;
    // The blend mode of an empty channel.
    static constexpr int kNoBlendMode = 5;

    ZevMaterialCombination();

    // Equal when every member is.
    bool operator==(const ZevMaterialCombination& other) const;
    size_t Hash() const;

    ZevSurfaceMaterial* material = nullptr;
    int materialIndex = -1;
    ZevTexture* textures[kChannelCount] = {};
    int blendModes[kChannelCount];
};

template <typename Value>
class ZevMaterialCombinationTable {
public:
    explicit ZevMaterialCombinationTable(int buckets) : mBucketCount(buckets < 1 ? 1 : buckets) {}
    ZevMaterialCombinationTable(const ZevMaterialCombinationTable&) = delete;
    ZevMaterialCombinationTable& operator=(const ZevMaterialCombinationTable&) = delete;

    // Null when absent.
    Value* Find(const ZevMaterialCombination& key)
    {
        if (mBuckets.IsEmpty())
            return nullptr;
        for (int at = mBuckets[Bucket(key)]; at >= 0; at = mEntries[at].next) {
            if (mEntries[at].key == key)
                return &mEntries[at].value;
        }
        return nullptr;
    }
    // The key must be absent; null when memory runs out.
    Value* Add(const ZevMaterialCombination& key, const Value& value)
    {
        if ((mBuckets.IsEmpty() || mEntries.GetCount() >= 2 * mBucketCount) &&
            !Rehash(mBuckets.IsEmpty() ? mBucketCount : 2 * mBucketCount))
            return nullptr;
        const int bucket = Bucket(key);
        const Entry entry{key, value, mBuckets[bucket]};
        const int at = mEntries.Add(entry);
        if (at < 0)
            return nullptr;
        mBuckets[bucket] = at;
        return &mEntries[at].value;
    }

    int GetCount() const { return mEntries.GetCount(); }
    const ZevMaterialCombination& KeyAt(int index) const { return mEntries[index].key; }
    Value& ValueAt(int index) { return mEntries[index].value; }

    void Clear()
    {
        mEntries.Clear();
        mBuckets.Clear();
    }

private:
    struct Entry {
        ZevMaterialCombination key;
        Value value;
        int next;
    };

    int Bucket(const ZevMaterialCombination& key) const
    {
        return static_cast<int>(key.Hash() % static_cast<size_t>(mBucketCount));
    }
    bool Rehash(int buckets)
    {
        ZevArray<int> heads;
        if (!heads.SetCount(buckets))
            return false;
        for (int& head : heads)
            head = -1;
        mBucketCount = buckets;
        mBuckets = static_cast<ZevArray<int>&&>(heads);
        for (int at = 0; at < mEntries.GetCount(); ++at) {
            const int bucket = Bucket(mEntries[at].key);
            mEntries[at].next = mBuckets[bucket];
            mBuckets[bucket] = at;
        }
        return true;
    }

    ZevArray<Entry> mEntries;
    ZevArray<int> mBuckets;
    int mBucketCount;
};
