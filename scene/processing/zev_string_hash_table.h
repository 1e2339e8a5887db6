#pragma once

// A table from a string key to two strings: 30 buckets of singly linked
// chains, new keys at the head of their chain. Iteration runs over the
// buckets in order and each chain from its head, so the hash decides the
// order callers see.

#include "scene/core/zev_string.h"

#include <cstdint>

class ZevStringHashTable {
public:
    struct Node {
        Node* next = nullptr;
        ZevString first;
        ZevString second;
        ZevString key;
    };

    static constexpr int kBucketCount = 30;

    ZevStringHashTable() = default;
    ~ZevStringHashTable();
    ZevStringHashTable(const ZevStringHashTable&) = delete;
    ZevStringHashTable& operator=(const ZevStringHashTable&) = delete;

    // Bytes up to the NUL, each taken as a signed value, in unsigned 32-bit
    // arithmetic.
    static uint32_t Hash(const char* key);
    static int BucketOf(const char* key) { return static_cast<int>(Hash(key) % kBucketCount); }

    // Null when the key is absent.
    Node* Find(const char* key) const;
    // The key's node, a new one with empty values when it was absent; null
    // when no storage can be had.
    Node* InsertOrGet(const char* key);
    void Clear();

    // Calls visit(node) for every node in iteration order.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        if (!mBuckets)
            return;
        for (int bucket = 0; bucket < kBucketCount; ++bucket) {
            for (const Node* node = mBuckets[bucket]; node; node = node->next)
                visit(*node);
        }
    }

private:
    bool MakeBuckets();

    Node** mBuckets = nullptr;
};
