/*
 * Checks the layer element array through its public calls: locks, typed access, searches, count,
 * capacity and trimming. Refused calls are seen through -1, null or false results and through the
 * status, which a test reads right after the call it belongs to. Access to the values by pointer
 * is a pair, GetLocked and then Release, and while it is open other calls may be refused or act
 * differently. Capacity counts quads of four values, so it is compared with the count divided by
 * four and rounded up.
 */
#include "scene/geometry/zev_layer_element_array.h"
#include "tests/scene/core/counting_hooks.h"

#include <gtest/gtest.h>

namespace {

using Array = ZevLayerElementArray;

void Fill(ZevLayerElementArrayTemplate<int>& array, std::initializer_list<int> values)
{
    for (int value : values)
        array.Add(value);
}

} // namespace

TEST(LayerElementArray, WriteOnlyLockHandsOutZeroes)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2, 3, 4, 5});
    // Write-only access does not show the old values, even when no conversion is needed. Nothing
    // is written here, so after Release the zeroes have replaced 1 to 5.
    int* values = static_cast<int*>(array.GetLocked(Array::LockWrite, eZevTypeInteger));
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], 0) << i;
    void* handed = values;
    array.Release(&handed, eZevTypeInteger);
    EXPECT_EQ(handed, nullptr);
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array.GetAt(0), 0);
}

TEST(LayerElementArray, SetCountGrowsWithZeroesAndShrinksWithoutFreeing)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {7, 8, 9});
    array.SetCount(10);
    ASSERT_EQ(array.GetCount(), 10);
    EXPECT_EQ(array.GetAt(2), 9);
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(array.GetAt(i), 0) << i;
    const int capacity = array.GetStorage()->GetCapacity();
    array.SetCount(2);
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetStorage()->GetCapacity(), capacity);
    // A negative count is taken as 0 rather than refused.
    array.SetCount(-4);
    EXPECT_EQ(array.GetCount(), 0);
}

TEST(LayerElementArray, SetCountForOverwriteKeepsValuesAndZeroesTheQuadTail)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {7, 8, 9});
    // Slots 3 to 5 are left for the caller to fill, so the test writes them before reading any.
    // Six values take two quads, which leaves slots 6 and 7 past the count.
    array.SetCountForOverwrite(6);
    ASSERT_EQ(array.GetCount(), 6);
    EXPECT_EQ(array.GetAt(2), 9);
    EXPECT_EQ(array.GetStorage()->GetCapacity(), 2);
    // Past the count the last quad reads zero, as after SetCount.
    const int* raw = reinterpret_cast<const int*>(array.GetStorage()->GetData());
    EXPECT_EQ(raw[6], 0);
    EXPECT_EQ(raw[7], 0);
    int* values = array.GetLocked(Array::LockReadWrite);
    ASSERT_NE(values, nullptr);
    for (int i = 3; i < 6; ++i)
        values[i] = i * 10;
    array.Release(&values);
    EXPECT_EQ(array.GetAt(5), 50);
    array.SetCountForOverwrite(1);
    EXPECT_EQ(array.GetCount(), 1);
}

TEST(LayerElementArray, SetCountForOverwriteZeroesReferences)
{
    // Shrinking keeps the old values in memory; growing again must not
    // bring them back as references.
    ZevLayerElementArrayTemplate<void*> array;
    int anything[4] = {};
    for (int& value : anything)
        array.Add(&value);
    array.SetCount(1);
    // Slots 1 to 3 held addresses before the count was lowered, so growing has to null them even
    // in the overwrite variant.
    array.SetCountForOverwrite(4);
    ASSERT_EQ(array.GetCount(), 4);
    EXPECT_EQ(array.GetAt(0), &anything[0]);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(array.GetAt(i), nullptr) << i;
}

TEST(LayerElementArray, ResizeKeepsOneQuadAndClearFrees)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Unlike SetCount, Resize cuts the capacity along with the count: 0 values still keep one
    // quad, and 6 values then take two. Clear is what gives up the block.
    array.Resize(0);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetStorage()->GetCapacity(), 1);
    array.Resize(6);
    EXPECT_EQ(array.GetStorage()->GetCapacity(), 2);
    EXPECT_EQ(array.GetAt(5), 0);
    array.Clear();
    EXPECT_FALSE(array.GetStorage()->HasBlock());
}

TEST(LayerElementArray, CountIsHiddenFromTheWriteLockHolder)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2});
    // The write lock shuts out reads by its own holder too: GetCount gives -1 and ReadLock 0.
    // Whoever needs the count while holding it has to ask the storage.
    ASSERT_TRUE(array.WriteLock());
    EXPECT_EQ(array.GetCount(), -1);
    EXPECT_EQ(array.GetStatus(), Array::ReadLockRefused);
    EXPECT_EQ(array.ReadLock(), 0);
    array.WriteUnlock();
    EXPECT_EQ(array.GetCount(), 2);
}

TEST(LayerElementArray, ReadersRefuseModifications)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2});
    // ReadLock returns the new number of readers and ReadUnlock the number left, hence 1 and then
    // 0; an unlock without a reader returns -1.
    EXPECT_EQ(array.ReadLock(), 1);
    EXPECT_EQ(array.Add(3), -1);
    EXPECT_EQ(array.GetStatus(), Array::WriteLockRefused);
    array.SetCount(5);
    EXPECT_EQ(array.GetStatus(), Array::WriteLockRefused);
    // GetLocked reports a reader in the way as LockConflict, where Add and SetCount report
    // WriteLockRefused.
    EXPECT_EQ(array.GetLocked(Array::LockWrite, 0), nullptr);
    EXPECT_EQ(array.GetStatus(), Array::LockConflict);
    EXPECT_EQ(array.ReadUnlock(), 0);
    EXPECT_EQ(array.ReadUnlock(), -1);
    EXPECT_EQ(array.GetCount(), 2);
}

TEST(LayerElementArray, UnmatchedFindLeavesReadLockRefused)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {4, 5, 4});
    EXPECT_EQ(array.Find(4), 0);
    EXPECT_EQ(array.GetStatus(), Array::Success);
    // The starting index is left out of the search: after index 0 the next 4 is at 2, and before 2
    // it is at 0.
    EXPECT_EQ(array.FindAfter(0, &(const int&)4, 0), 2);
    const int four = 4;
    EXPECT_EQ(array.FindBefore(2, &four, 0), 0);
    // A value that is not found leaves ReadLockRefused although no lock is held, so the status
    // cannot tell a miss from a refusal. A start index outside the array, here 3 of three values,
    // gives InvalidValue.
    EXPECT_EQ(array.Find(6), -1);
    EXPECT_EQ(array.GetStatus(), Array::ReadLockRefused);
    EXPECT_EQ(array.FindAfter(3, &four, 0), -1);
    EXPECT_EQ(array.GetStatus(), Array::InvalidValue);
}

TEST(LayerElementArray, GetAtCopiesRawBytesAndZeroFillsOutside)
{
    ZevLayerElementArrayTemplate<double> array;
    array.Add(2.5);
    double value = 0.0;
    void* buffer = &value;
    // The type named here converts nothing: the whole double is copied, so the buffer needs room
    // for a full stored value.
    EXPECT_TRUE(array.GetAt(0, &buffer, eZevTypeInteger));
    EXPECT_EQ(value, 2.5);
    value = 9.0;
    EXPECT_FALSE(array.GetAt(1, &buffer, 0));
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(array.GetStatus(), Array::InvalidValue);
}

TEST(LayerElementArray, ValueWritesCheckIndexAndType)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2, 3});
    const float wrong = 1.0f;
    EXPECT_EQ(array.Add(&wrong, eZevTypeFloat), -1);
    EXPECT_EQ(array.GetStatus(), Array::TypeMismatch);
    EXPECT_EQ(array.InsertAt(4, 9), -1);
    EXPECT_EQ(array.GetStatus(), Array::InvalidValue);
    EXPECT_EQ(array.InsertAt(3, 9), 3);
    // The values are now 0 1 2 3 9. RemoveAt(1) leaves 0 2 3 9, SetLast makes the end 42, and
    // RemoveIt finds the 3 and leaves 0 2 42.
    EXPECT_EQ(array.InsertAt(0, 0), 0);
    int removed = 0;
    void* buffer = &removed;
    array.RemoveAt(1, &buffer, 0);
    EXPECT_EQ(removed, 1);
    array.SetLast(&(const int&)42, 0);
    EXPECT_EQ(array.GetAt(3), 42);
    EXPECT_EQ(array.GetCount(), 4);
    int target = 3;
    buffer = &target;
    EXPECT_TRUE(array.RemoveIt(&buffer, 0));
    EXPECT_EQ(array.GetCount(), 3);
}

TEST(LayerElementArray, ForeignReleaseKeepsThePointer)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {1});
    ZevLayerElementArrayTemplate<int> other;
    Fill(other, {1});
    void* foreign = other.GetLocked(Array::LockRead, 0);
    // This array has a read access of its own open, so the refusal below is about the pointer. It
    // is not nulled, and its real owner can still release it.
    ASSERT_NE(array.GetLocked(Array::LockRead, 0), nullptr);
    void* kept = foreign;
    array.Release(&kept, 0);
    EXPECT_EQ(array.GetStatus(), Array::ForeignPointer);
    EXPECT_EQ(kept, foreign);
    other.Release(&foreign, 0);
    EXPECT_EQ(foreign, nullptr);
}

TEST(LayerElementArray, ConvertedReadWriteAccessIsWrittenBack)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2, 3});
    // Asking for another type gives converted values, and the stride follows that type until
    // Release. Release turns them back into integers: 10.0 and -4.0 are stored as 10 and -4, and
    // the untouched 2 stays.
    auto* values = static_cast<double*>(array.GetLocked(Array::LockReadWrite, eZevTypeDouble));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(array.GetStride(), sizeof(double));
    EXPECT_EQ(values[2], 3.0);
    values[0] = 10.0;
    values[2] = -4.0;
    void* handed = values;
    array.Release(&handed, eZevTypeDouble);
    EXPECT_EQ(handed, nullptr);
    EXPECT_EQ(array.GetStride(), sizeof(int));
    EXPECT_EQ(array.GetAt(0), 10);
    EXPECT_EQ(array.GetAt(1), 2);
    EXPECT_EQ(array.GetAt(2), -4);
    EXPECT_FALSE(array.IsInUse());
}

TEST(LayerElementArray, ReferencesHaveNoConversion)
{
    ZevLayerElementArrayTemplate<void*> array;
    int target = 0;
    array.Add(static_cast<void*>(&target));
    // A refused conversion leaves no access open, so there is nothing to release. Type 0 gets the
    // references as stored.
    EXPECT_EQ(array.GetLocked(Array::LockRead, eZevTypeInteger), nullptr);
    EXPECT_FALSE(array.IsInUse());
    void* own = array.GetLocked(Array::LockRead, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(static_cast<void**>(own)[0], &target);
    array.Release(&own, 0);
}

TEST(LayerElementArray, SetCountUnderWriteAccessKeepsTheLock)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2});
    void* values = array.GetLocked(Array::LockWrite, 0);
    ASSERT_NE(values, nullptr);
    // The new count takes effect despite the status, which here tells of the open access. Six
    // values outgrow one quad and the block may move, so the pointer is fetched again: Release
    // does not accept a pointer that is not the array's own.
    array.SetCount(6);
    EXPECT_EQ(array.GetStatus(), Array::LockedAccessOpen);
    EXPECT_TRUE(array.IsWriteLocked());
    EXPECT_EQ(array.GetStorage()->GetCount(), 6);
    values = array.GetStorage()->GetData();
    array.Release(&values, 0);
    EXPECT_FALSE(array.IsWriteLocked());
    EXPECT_EQ(array.GetCount(), 6);
}

TEST(LayerElementArray, ReadAccessForbidsShapeChanges)
{
    ZevLayerElementArrayTemplate<int> array;
    Fill(array, {1, 2});
    void* values = array.GetLocked(Array::LockRead, 0);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(array.GetLocked(Array::LockReadWrite, 0), nullptr);
    array.Release(&values, 0);
    EXPECT_EQ(array.GetReaderCount(), 0);
    EXPECT_EQ(array.GetAccessMode(), 0);
}

TEST(LayerElementArray, ElementPointersAndWritableReferences)
{
    ZevLayerElementArrayTemplate<ZevVector4> array;
    array.Add(ZevVector4(1, 2, 3, 4));
    auto* first = static_cast<ZevVector4*>(array.GetElementPointer(0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)[3], 4.0);
    EXPECT_FALSE(array.IsWriteLocked());
    EXPECT_EQ(array.GetElementPointer(1, 0), nullptr);
    EXPECT_EQ(array.GetStatus(), Array::InvalidValue);
    // Starts out non-null, so the null afterwards shows that the refused call cleared it.
    void* reference = &array;
    array.GetWritableReference(0, &reference, 0);
    EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(array.GetStatus(), Array::WriteLockRefused);
    array.WriteLock();
    array.GetWritableReference(0, &reference, 0);
    EXPECT_EQ(reference, first);
    array.WriteUnlock();
}

TEST(LayerElementArray, TypedCopyKeepsTheFirstFailure)
{
    ZevLayerElementArrayTemplate<int> source;
    Fill(source, {1, 2, 3});
    ZevLayerElementArrayTemplate<int> copy;
    copy = source;
    EXPECT_EQ(copy.GetStatus(), Array::Success);
    EXPECT_TRUE(copy.IsEqual(source));

    // Values of a write-locked source cannot be read.
    source.WriteLock();
    ZevLayerElementArrayTemplate<int> refused;
    // The copy takes over the count of 3 but no values, so its elements read 0 and the status is
    // what reveals the failure.
    refused = source;
    EXPECT_EQ(refused.GetStatus(), Array::ReadLockRefused);
    EXPECT_EQ(refused.GetCount(), 3);
    EXPECT_EQ(refused.GetAt(1), 0);
    source.WriteUnlock();
}

TEST(LayerElementArray, StorageGrowsByDoublingQuads)
{
    ZevLayerElementArrayTemplate<int> array;
    for (int i = 0; i < 9; ++i)
        array.Add(i);
    // Nine values need three quads, but doubling goes 1, 2, 4. The three zeroes added next bring
    // the count to 12 and fit in those 16 slots.
    EXPECT_EQ(array.GetStorage()->GetCapacity(), 4);
    array.AddMultiple(0);
    array.AddMultiple(3);
    EXPECT_EQ(array.GetCount(), 12);
    EXPECT_EQ(array.GetAt(11), 0);
    EXPECT_EQ(array.GetAt(8), 8);
}

TEST(LayerElementArray, GrowingOneValueAtATimeReallocatesLogarithmically)
{
    // Each way of lengthening an array by one: a fixed growth step would
    // reallocate in proportion to the count, quadratic copying in all.
    constexpr int kCount = 100000;
    struct Case {
        const char* what;
        void (*grow)(ZevLayerElementArrayTemplate<int>& array, int count);
    };
    const Case cases[] = {
        {"SetCount", [](ZevLayerElementArrayTemplate<int>& array, int count) { array.SetCount(count); }},
        {"SetCountForOverwrite",
         [](ZevLayerElementArrayTemplate<int>& array, int count) { array.SetCountForOverwrite(count); }},
        {"AddMultiple", [](ZevLayerElementArrayTemplate<int>& array, int) { array.AddMultiple(1); }},
        {"Add", [](ZevLayerElementArrayTemplate<int>& array, int) { array.Add(0); }},
    };
    for (const Case& c : cases) {
        ZevLayerElementArrayTemplate<int> array;
        array.Add(1);
        CountingHooks hooks;
        // The hooks start after the first block exists, so they count growth alone. 100000 values
        // fill 25000 quads, and 2 to the power 15, 32768, is the first doubling to cover them. Add
        // and AddMultiple ignore the count passed and lengthen by one.
        for (int count = 2; count <= kCount; ++count)
            c.grow(array, count);
        ASSERT_EQ(array.GetCount(), kCount) << c.what;
        EXPECT_EQ(array.GetAt(0), 1) << c.what;
        // With SetCountForOverwrite this zero comes from the quad tail: count 99997 enters the
        // last quad and zeroes the slots up to 99999.
        EXPECT_EQ(array.GetAt(kCount - 1), 0) << c.what;
        // Doubling needs 15 from one quad; anything at least 1.5x under 30.
        EXPECT_LE(hooks.Reallocations(), 30u) << c.what;
    }
}

TEST(LayerElementArray, TrimCutsGrowthRoomAndKeepsValues)
{
    ZevLayerElementArrayTemplate<int> array;
    for (int i = 0; i < 9; ++i)
        array.Add(i + 1);
    ASSERT_EQ(array.GetStorage()->GetCapacity(), 4);
    CountingHooks hooks;
    array.Trim();
    EXPECT_EQ(array.GetStatus(), Array::Success);
    EXPECT_EQ(array.GetStorage()->GetCapacity(), 3);
    ASSERT_EQ(array.GetCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(array.GetAt(i), i + 1) << i;
    // The block the hooks see holds the header and three quads, no more.
    const void* block = static_cast<const unsigned char*>(array.GetStorage()->GetData()) - 2 * sizeof(int);
    EXPECT_EQ(hooks.SizeOf(block), 2 * sizeof(int) + 12 * sizeof(int));
    const int* raw = reinterpret_cast<const int*>(array.GetStorage()->GetData());
    EXPECT_EQ(raw[9], 0);
    EXPECT_EQ(raw[11], 0);
    // A fitting array is left where it is; growth goes on from the cut.
    const size_t moves = hooks.Reallocations();
    array.Trim();
    EXPECT_EQ(hooks.Reallocations(), moves);
    // Three more values fill slots 9 to 11 of the trimmed block. The thirteenth needs a fourth
    // quad, and doubling turns 3 into 6.
    array.Add(10);
    EXPECT_EQ(array.GetStorage()->GetCapacity(), 3);
    array.Add(11);
    array.Add(12);
    array.Add(13);
    EXPECT_EQ(array.GetStorage()->GetCapacity(), 6);
    EXPECT_EQ(array.GetAt(12), 13);
}

TEST(LayerElementArray, TrimClearsWhatACutCountLeftInTheLastQuad)
{
    // Lowering the count leaves the old values in memory; the kept quad
    // must not carry them past the trim.
    ZevLayerElementArrayTemplate<int> array;
    for (int i = 0; i < 11; ++i)
        array.Add(i + 1);
    // The values 10 and 11 remain in slots 9 and 10, inside the third quad, which Trim keeps.
    array.SetCount(9);
    array.Trim();
    EXPECT_EQ(array.GetStatus(), Array::Success);
    ASSERT_EQ(array.GetStorage()->GetCapacity(), 3);
    const int* raw = reinterpret_cast<const int*>(array.GetStorage()->GetData());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(raw[i], i + 1) << i;
    for (int i = 9; i < 12; ++i)
        EXPECT_EQ(raw[i], 0) << i;
}

TEST(LayerElementArray, TrimWaitsForOpenAccessesAndLeavesEmptyArraysAlone)
{
    ZevLayerElementArrayTemplate<int> array;
    array.Trim();
    EXPECT_FALSE(array.GetStorage()->HasBlock());
    for (int i = 0; i < 9; ++i)
        array.Add(i);
    // The values handed out must stay where they are.
    const Array::ELockMode modes[] = {Array::LockRead, Array::LockWrite, Array::LockReadWrite};
    // Read access blocks Trim as much as write access does, since moving the block would leave the
    // caller's pointer dangling.
    for (Array::ELockMode mode : modes) {
        int* values = static_cast<int*>(array.GetLocked(mode, eZevTypeInteger));
        ASSERT_NE(values, nullptr) << mode;
        array.Trim();
        EXPECT_EQ(array.GetStatus(), Array::LockedAccessOpen) << mode;
        EXPECT_EQ(array.GetStorage()->GetCapacity(), 4) << mode;
        EXPECT_EQ(static_cast<void*>(values), array.GetStorage()->GetData()) << mode;
        void* handed = values;
        array.Release(&handed, eZevTypeInteger);
    }
    array.ReadLock();
    array.Trim();
    EXPECT_EQ(array.GetStorage()->GetCapacity(), 4);
    array.ReadUnlock();
    array.Trim();
    EXPECT_EQ(array.GetStorage()->GetCapacity(), 3);
}
