#pragma once

// Names stored under caller-given keys, each made unique when added: a
// name equal to a stored one (ignoring case, among names of the same
// character-sum bucket) is numbered, or its trailing number raised, until
// it clashes with nothing. Memory goes through the toolkit's hooks.

#include <cstdint>

class ZevUniqueNameTable {
public:
    // 2^bits buckets (2 when bits <= 0); arrays grow by at least the step.
    ZevUniqueNameTable(int bits, int growthStep);
    ~ZevUniqueNameTable();
    ZevUniqueNameTable(const ZevUniqueNameTable&) = delete;
    ZevUniqueNameTable& operator=(const ZevUniqueNameTable&) = delete;

    void Clear();
    // The stored text (owned by the table, valid until the next change);
    // null for an empty name.
    const char* AddUnique(const char* name, int64_t key);
    // The highest-indexed entry with that key; null when none.
    const char* GetTextByKey(int64_t key) const;
    // 0 when the name is not stored.
    int64_t FindKey(const char* name) const;
    // Null past the used entries, "Empty Space" for a free one.
    const char* GetTextAt(int index) const;
    void Remove(const char* name);

    int GetUsedEntries() const { return mUsedEntries; }

private:
    struct CleanName;

    int BucketOf(const char* text, int length) const;
    // The entry holding a name equal to the text in that bucket; -1.
    int FindEqual(const char* text, int length, int bucket) const;
    const char* Insert(int64_t key, int bucket, const char* text, int length);
    void GrowEntries();
    void IndexEntry(int entry);
    void RebuildIndex(int capacity);
    void ForgetNumberingHints();

    int mHashMask;
    int mGrowthStep;
    int mUsedEntries = 0;
    int mEntryCapacity = 0;
    int mFreeEntries = 0;
    int64_t* mKeys = nullptr;
    int* mNameOffsets = nullptr;
    int* mNameLengths = nullptr;
    int* mBuckets = nullptr;
    uint32_t* mFoldedHashes = nullptr;
    char* mText = nullptr;
    int mTextCapacity = 0;
    int mTextUsed = 0;
    // Open-addressing index over the entries by case-folded hash, so an
    // equality test costs no bucket walk.
    int* mIndex = nullptr;
    int mIndexCapacity = 0;
    int mIndexFilled = 0;
    // Per numbered base name the first number not known to be taken, so
    // numbering the n-th copy of a name does not retry n numbers.
    struct NumberingHint;
    NumberingHint* mHints = nullptr;
    int mHintCount = 0;
    int mHintCapacity = 0;
};
