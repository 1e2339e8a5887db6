/*
 * Stores names with integer keys and makes an added name unique by appending or raising a number.
 * An entry is one index into parallel arrays, its text lies in a shared buffer, and a hash index
 * leads from a name to its entry. AddUnique searches that index and stores through Insert; Remove
 * leaves free entries for Insert to reuse and drops the remembered number ranges. Returned text
 * points into the shared buffer, so do not hold it across a later AddUnique, Remove or Clear.
 */
#include "scene/formats/motion/zev_unique_name_table.h"

#include "scene/core/zev_alloc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kUniqueIndexEmpty = -1;
// A search steps over a removed slot but ends at an empty one, so names placed behind a removed
// name stay reachable.
constexpr int kUniqueIndexRemoved = -2;
// Room behind a cleaned name for a space and any number.
constexpr int kUniqueNumberRoom = 32;
// Trailing digits beyond this value are taken as this value.
constexpr long long kUniqueLargestNumber = 1000000000000000LL;

uint32_t FoldedNameHash(const char* text, int length)
{
    uint32_t hash = 2166136261u;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + ('a' - 'A'));
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

bool EndsWith(const char* text, int length, const char* suffix)
{
    const int suffixLength = static_cast<int>(std::strlen(suffix));
    return length >= suffixLength && std::memcmp(text + length - suffixLength, suffix, static_cast<size_t>(suffixLength)) == 0;
}

template <typename T>
T* GrowUniqueArray(T* array, int capacity)
{
    return static_cast<T*>(ZevRealloc(array, sizeof(T) * static_cast<size_t>(capacity)));
}

} // namespace

// Numbers from low up to, but not including, high are known to be taken for this base. The base
// has no terminator and includes the blank put before a number.
struct ZevUniqueNameTable::NumberingHint {
    char* base;
    int length;
    uint32_t hash;
    long long low;
    long long high;
};

// With bits 4 the mask is 15, with 0 or less it is 1, and more than 16 counts as 16. The step is
// at least 1 because Insert divides by it.
ZevUniqueNameTable::ZevUniqueNameTable(int bits, int growthStep)
    : mHashMask(bits <= 0 ? 1 : static_cast<int>((1u << std::min(bits, 16)) - 1u)),
      mGrowthStep(growthStep > 0 ? growthStep : 1)
{
}

ZevUniqueNameTable::~ZevUniqueNameTable() { Clear(); }

void ZevUniqueNameTable::Clear()
{
    ZevFree(mKeys);
    ZevFree(mNameOffsets);
    ZevFree(mNameLengths);
    ZevFree(mBuckets);
    ZevFree(mFoldedHashes);
    ZevFree(mText);
    ZevFree(mIndex);
    mKeys = nullptr;
    mNameOffsets = nullptr;
    mNameLengths = nullptr;
    mBuckets = nullptr;
    mFoldedHashes = nullptr;
    mText = nullptr;
    mIndex = nullptr;
    mUsedEntries = mEntryCapacity = mFreeEntries = 0;
    mTextCapacity = mTextUsed = 0;
    mIndexCapacity = mIndexFilled = 0;
    // Must come before mHints is freed, as it walks that array to free the bases.
    ForgetNumberingHints();
    ZevFree(mHints);
    mHints = nullptr;
    mHintCapacity = 0;
}

// The sum depends on case and so affects which names count as equal: with mask 63, "abc" (294)
// gives 38 and "Abc" (262) gives 6; with mask 15 both give 6.
int ZevUniqueNameTable::BucketOf(const char* text, int length) const
{
    int sum = 0;
    for (int i = 0; i < length; ++i)
        sum += static_cast<signed char>(text[i]);
    return sum & mHashMask;
}

int ZevUniqueNameTable::FindEqual(const char* text, int length, int bucket) const
{
    if (mIndexCapacity == 0)
        return -1;
    const uint32_t hash = FoldedNameHash(text, length);
    const int mask = mIndexCapacity - 1;
    // Ends because Insert keeps at least half the slots empty. A match needs the same bucket as
    // well as the same letters in either case.
    for (int slot = static_cast<int>(hash) & mask;; slot = (slot + 1) & mask) {
        const int entry = mIndex[slot];
        if (entry == kUniqueIndexEmpty)
            return -1;
        if (entry >= 0 && mFoldedHashes[entry] == hash && mBuckets[entry] == bucket &&
            mNameLengths[entry] == length &&
            strncasecmp(mText + mNameOffsets[entry], text, static_cast<size_t>(length)) == 0)
            return entry;
    }
}

void ZevUniqueNameTable::RebuildIndex(int capacity)
{
    ZevFree(mIndex);
    mIndexCapacity = capacity;
    mIndex = static_cast<int*>(ZevMalloc(sizeof(int) * static_cast<size_t>(capacity)));
    std::fill(mIndex, mIndex + capacity, kUniqueIndexEmpty);
    mIndexFilled = 0;
    for (int entry = 0; entry < mUsedEntries; ++entry) {
        if (mNameLengths[entry] >= 0)
            IndexEntry(entry);
    }
}

void ZevUniqueNameTable::IndexEntry(int entry)
{
    const int mask = mIndexCapacity - 1;
    int slot = static_cast<int>(mFoldedHashes[entry]) & mask;
    // Takes the first empty or removed slot; a removed one is already counted in mIndexFilled.
    while (mIndex[slot] >= 0)
        slot = (slot + 1) & mask;
    if (mIndex[slot] == kUniqueIndexEmpty)
        ++mIndexFilled;
    mIndex[slot] = entry;
}

void ZevUniqueNameTable::GrowEntries()
{
    const int capacity = mEntryCapacity + std::max(mGrowthStep, mEntryCapacity / 2);
    mKeys = GrowUniqueArray(mKeys, capacity);
    mNameOffsets = GrowUniqueArray(mNameOffsets, capacity);
    mNameLengths = GrowUniqueArray(mNameLengths, capacity);
    mBuckets = GrowUniqueArray(mBuckets, capacity);
    mFoldedHashes = GrowUniqueArray(mFoldedHashes, capacity);
    for (int i = mEntryCapacity; i < capacity; ++i) {
        mKeys[i] = 0;
        mNameOffsets[i] = -1;
        mNameLengths[i] = -1;
    }
    mEntryCapacity = capacity;
}

// The caller has checked that the name is not stored yet. The text must lie outside mText, which
// can move when it grows.
const char* ZevUniqueNameTable::Insert(int64_t key, int bucket, const char* text, int length)
{
    int entry = mUsedEntries;
    if (mFreeEntries > 0) {
        for (int i = 0; i < mUsedEntries; ++i) {
            if (mNameLengths[i] < 0) {
                entry = i;
                --mFreeEntries;
                break;
            }
        }
    }
    if (entry >= mEntryCapacity)
        GrowEntries();
    mUsedEntries = std::max(mUsedEntries, entry + 1);

    if (length + 1 >= mTextCapacity - mTextUsed) {
        // With a step of 10, a name of 12 characters gives (13 / 10 + 1) * 10 * 16 = 320 bytes;
        // half the present capacity is used when larger.
        const int step = ((length + 1) / mGrowthStep + 1) * mGrowthStep * 16;
        mTextCapacity += std::max(step, mTextCapacity / 2);
        mText = GrowUniqueArray(mText, mTextCapacity);
    }
    mKeys[entry] = key;
    mNameLengths[entry] = length;
    mNameOffsets[entry] = mTextUsed;
    mBuckets[entry] = bucket;
    mFoldedHashes[entry] = FoldedNameHash(text, length);
    std::memcpy(mText + mTextUsed, text, static_cast<size_t>(length));
    mText[mTextUsed + length] = '\0';
    mTextUsed += length + 1;

    // Rebuilding beyond half full keeps empty slots for FindEqual to stop at. Doubling from 16
    // keeps the capacity a power of two, which the slot masks need.
    if ((mIndexFilled + 1) * 2 > mIndexCapacity)
        RebuildIndex(std::max(16, mIndexCapacity * 2));
    IndexEntry(entry);
    return mText + mNameOffsets[entry];
}

void ZevUniqueNameTable::ForgetNumberingHints()
{
    for (int i = 0; i < mHintCapacity; ++i) {
        ZevFree(mHints[i].base);
        mHints[i].base = nullptr;
    }
    mHintCount = 0;
}

const char* ZevUniqueNameTable::AddUnique(const char* name, int64_t key)
{
    // A null or empty name stores nothing, while one of blanks only becomes "Default".
    if (!name || !*name)
        return nullptr;
    const char* first = name;
    while (*first == ' ')
        ++first;
    int length = static_cast<int>(std::strlen(first));
    while (length > 0 && first[length - 1] == ' ')
        --length;
    if (length == 0) {
        first = "Default";
        length = 7;
    }
    // A copy is needed because name may point into mText, which Insert can move. The extra room
    // holds a blank, a number of up to 19 digits and the terminator.
    char* work = static_cast<char*>(ZevMalloc(static_cast<size_t>(length + kUniqueNumberRoom)));
    std::memcpy(work, first, static_cast<size_t>(length));
    work[length] = '\0';

    int numberStart = length;
    while (numberStart > 0 && std::isdigit(static_cast<unsigned char>(work[numberStart - 1])))
        --numberStart;
    // The first digit after such an ending belongs to the name: a second "clip.mp4" becomes
    // "clip.mp4 1", and a second "clip.mp42" becomes "clip.mp43".
    if (numberStart < length && numberStart >= 3 &&
        (EndsWith(work, numberStart, ".mpg") || EndsWith(work, numberStart, ".mp") ||
         EndsWith(work, numberStart, ".sd")))
        ++numberStart;

    const int bucket = BucketOf(work, length);
    if (FindEqual(work, length, bucket) < 0) {
        const char* stored = Insert(key, bucket, work, length);
        ZevFree(work);
        return stored;
    }

    long long number = 1;
    int baseLength = numberStart;
    // A taken "Arm" tries "Arm 1" first. A taken "Arm07" has the base "Arm" and tries "Arm8",
    // without the leading zero.
    if (numberStart == length) {
        work[length] = ' ';
        baseLength = length + 1;
    } else {
        number = 0;
        for (int i = numberStart; i < length; ++i)
            number = std::min(kUniqueLargestNumber, number * 10 + (work[i] - '0'));
        ++number;
    }

    // Numbers known taken for this base are skipped; the search then
    // tries each number in turn as the numbering rule asks.
    NumberingHint* hint = nullptr;
    const uint32_t baseHash = FoldedNameHash(work, baseLength);
    for (int i = 0; i < mHintCount; ++i) {
        NumberingHint& candidate = mHints[i];
        if (candidate.hash == baseHash && candidate.length == baseLength &&
            std::memcmp(candidate.base, work, static_cast<size_t>(baseLength)) == 0) {
            hint = &candidate;
            break;
        }
    }
    // With 1 to 4 known taken, low is 1 and high is 5, so another "Arm" starts at 5 instead of
    // probing from 1.
    if (hint && hint->low <= number && number < hint->high)
        number = hint->high;
    const long long start = number;
    int candidateLength = 0;
    int candidateBucket = 0;
    for (;; ++number) {
        candidateLength = baseLength + std::snprintf(work + baseLength, kUniqueNumberRoom - 1, "%lld", number);
        candidateBucket = BucketOf(work, candidateLength);
        if (FindEqual(work, candidateLength, candidateBucket) < 0)
            break;
    }
    const char* stored = Insert(key, candidateBucket, work, candidateLength);
    if (!hint) {
        if (mHintCount == mHintCapacity) {
            const int capacity = mHintCapacity + std::max(mGrowthStep, mHintCapacity / 2);
            mHints = GrowUniqueArray(mHints, capacity);
            for (int i = mHintCapacity; i < capacity; ++i)
                mHints[i].base = nullptr;
            mHintCapacity = capacity;
        }
        hint = &mHints[mHintCount++];
        hint->base = static_cast<char*>(ZevMalloc(static_cast<size_t>(baseLength)));
        std::memcpy(hint->base, work, static_cast<size_t>(baseLength));
        hint->length = baseLength;
        hint->hash = baseHash;
        hint->low = start;
        hint->high = number + 1;
    } else if (hint->low <= start && start <= hint->high) {
        hint->high = std::max(hint->high, number + 1);
    } else {
        // A hint holds one range without gaps, so a range apart from it replaces it: with 1 to 4
        // stored, a taken "Arm 9" that gets 10 leaves only 10.
        hint->low = start;
        hint->high = number + 1;
    }
    ZevFree(work);
    return stored;
}

const char* ZevUniqueNameTable::GetTextByKey(int64_t key) const
{
    // When entries share a key, the highest index wins; that need not be the newest, since Insert
    // reuses free entries.
    for (int entry = mUsedEntries - 1; entry >= 0; --entry) {
        if (mNameLengths[entry] >= 0 && mKeys[entry] == key)
            return mText + mNameOffsets[entry];
    }
    return nullptr;
}

int64_t ZevUniqueNameTable::FindKey(const char* name) const
{
    if (!name)
        return 0;
    const int length = static_cast<int>(std::strlen(name));
    // Blanks around the name are not trimmed as in AddUnique. A result of 0 means not found, so a
    // stored key of 0 looks the same as a missing name.
    const int entry = FindEqual(name, length, BucketOf(name, length));
    return entry >= 0 ? mKeys[entry] : 0;
}

const char* ZevUniqueNameTable::GetTextAt(int index) const
{
    if (index < 0 || index >= mUsedEntries)
        return nullptr;
    if (mNameLengths[index] < 0)
        return "Empty Space";
    return mText + mNameOffsets[index];
}

void ZevUniqueNameTable::Remove(const char* name)
{
    if (!name)
        return;
    const int length = static_cast<int>(std::strlen(name));
    const int entry = FindEqual(name, length, BucketOf(name, length));
    if (entry < 0)
        return;
    const int offset = mNameOffsets[entry];
    // The zeros let a later Remove recognise this text as free when it walks back from the end.
    std::memset(mText + offset, 0, static_cast<size_t>(length));
    if (offset + length + 1 == mTextUsed) {
        // With "Hip", "Arm" and "Leg" at 0, 4 and 8, removing "Arm" and then "Leg" walks back to
        // the "p" at 2 and sets mTextUsed to 4, just past the terminator of "Hip".
        int last = offset - 1;
        while (last >= 0 && mText[last] == '\0')
            --last;
        mTextUsed = last >= 0 ? last + 2 : 0;
    }
    const int mask = mIndexCapacity - 1;
    for (int slot = static_cast<int>(mFoldedHashes[entry]) & mask;; slot = (slot + 1) & mask) {
        if (mIndex[slot] == entry) {
            mIndex[slot] = kUniqueIndexRemoved;
            break;
        }
    }
    mKeys[entry] = 0;
    mNameOffsets[entry] = -1;
    mNameLengths[entry] = -1;
    ++mFreeEntries;
    // Free entries at the end leave the used range and the free count together: after removing
    // entry 1 and then 2 of three, one is used and none is free.
    while (mUsedEntries > 0 && mNameLengths[mUsedEntries - 1] < 0) {
        --mUsedEntries;
        --mFreeEntries;
    }
    // A freed number may be taken again by the next numbering.
    ForgetNumberingHints();
}
