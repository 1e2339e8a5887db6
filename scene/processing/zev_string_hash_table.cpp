/*
 * Stores string keys in chained buckets whose array is allocated on the first insert, so an unused
 * table holds no heap memory for buckets. Lookup and insertion both pick the chain through
 * BucketOf, which means a change to Hash also changes the iteration order.
 */
#include "scene/processing/zev_string_hash_table.h"

#include "scene/core/zev_alloc.h"

#include <cstring>
#include <new>

ZevStringHashTable::~ZevStringHashTable()
{
    Clear();
    ZevFree(mBuckets);
}

uint32_t ZevStringHashTable::Hash(const char* key)
{
    uint32_t h = 0;
    for (const char* p = key; p && *p; ++p) {
        // Byte 0xE9 counts as -23, which adds 4294967273 modulo 2^32. Reading it as 233 would move
        // non-ASCII keys to other buckets.
        const int32_t byte = static_cast<signed char>(*p);
        h = (h + static_cast<uint32_t>(byte)) * 1025u;
        h ^= h >> 16;
    }
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    return h;
}

bool ZevStringHashTable::MakeBuckets()
{
    if (mBuckets)
        return true;
    mBuckets = static_cast<Node**>(ZevRealloc(nullptr, kBucketCount * sizeof(Node*)));
    if (!mBuckets)
        return false;
    std::memset(mBuckets, 0, kBucketCount * sizeof(Node*));
    return true;
}

ZevStringHashTable::Node* ZevStringHashTable::Find(const char* key) const
{
    if (!mBuckets || !key)
        return nullptr;
    for (Node* node = mBuckets[BucketOf(key)]; node; node = node->next) {
        if (node->key == key)
            return node;
    }
    return nullptr;
}

ZevStringHashTable::Node* ZevStringHashTable::InsertOrGet(const char* key)
{
    if (!key || !MakeBuckets())
        return nullptr;
    // A repeated key returns its node with the stored values untouched.
    if (Node* existing = Find(key))
        return existing;
    void* storage = ZevMalloc(sizeof(Node));
    if (!storage)
        return nullptr;
    Node* node = new (storage) Node();
    node->key = key;
    Node*& head = mBuckets[BucketOf(key)];
    node->next = head;
    head = node;
    return node;
}

void ZevStringHashTable::Clear()
{
    if (!mBuckets)
        return;
    for (int bucket = 0; bucket < kBucketCount; ++bucket) {
        Node* node = mBuckets[bucket];
        while (node) {
            // The link is read before its node is freed. The bucket array itself stays for reuse.
            Node* next = node->next;
            node->~Node();
            ZevFree(node);
            node = next;
        }
        mBuckets[bucket] = nullptr;
    }
}
