// The descriptor-driven array: its growth rule and exact bulk growth seen
// through the reallocation hook, construction and destruction through the
// descriptor (an owning element kind counts what lives), elements taken
// from the array itself while it moves, refused growth, and the three
// plain descriptors.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/processing/triangulation/zev_array_descriptors.h"
#include "scene/processing/triangulation/zev_geom_point2.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Records the array's count at each reallocation; can refuse them.
struct ReallocationLog {
    // Byte size of each request that was let through, in order. A refused request is not logged,
    // and room for eight four-byte ints appears as 32.
    std::vector<size_t> sizes;
    bool refuse = false;
};

// A function-local static, so that RecordingRealloc, a plain function with no context argument,
// can reach the log the tests read.
ReallocationLog& GenericArrayReallocations()
{
    static ReallocationLog log;
    return log;
}

void* RecordingRealloc(void* block, size_t size)
{
    // Refusing leaves the old block untouched, just as a failed std::realloc does, so the caller
    // still owns valid data.
    if (GenericArrayReallocations().refuse)
        return nullptr;
    GenericArrayReallocations().sizes.push_back(size);
    return std::realloc(block, size);
}

class GenericArrayHooks : public ScopedHooks {
public:
    GenericArrayHooks() : ScopedHooks(std::malloc, std::calloc, RecordingRealloc, std::free)
    {
        // The log outlives each test, so sizes or a refusal left by an earlier one are dropped
        // here.
        GenericArrayReallocations() = {};
    }
};

// An element that owns a heap int: copies allocate, destruction frees, and
// the live count shows that every element was destroyed exactly once.
int gOwnedIntsAlive = 0;

void CopyOwnedInt(void* destination, const void* source)
{
    // A null destination copies nothing and must not raise the live count.
    if (!destination)
        return;
    // The source is a slot holding a pointer, hence the double dereference; the new int makes this
    // a deep copy.
    int* copy = new int(**static_cast<int* const*>(source));
    // The slot is overwritten as raw bytes, so it must be unused or already destroyed. A live
    // pointer in it would leak its int.
    std::memcpy(destination, &copy, sizeof(copy));
    ++gOwnedIntsAlive;
}

void CopyOwnedInts(void* destination, const void* source, int count)
{
    for (int i = 0; i < count; ++i)
        CopyOwnedInt(static_cast<int**>(destination) + i, static_cast<int* const*>(source) + i);
}

// The slot keeps its stale pointer, so destroying it a second time would free the same int twice.
void DestroyOwnedInt(void* element)
{
    delete *static_cast<int**>(element);
    --gOwnedIntsAlive;
}

void DestroyOwnedInts(void* first, int count)
{
    for (int i = 0; i < count; ++i)
        DestroyOwnedInt(static_cast<int**>(first) + i);
}

int OwnedIntDistance(const void* last, const void* first)
{
    // Typed subtraction counts elements, not bytes: slots 24 bytes apart are 3 apart with
    // eight-byte pointers.
    return static_cast<int>(static_cast<int* const*>(last) - static_cast<int* const*>(first));
}

const ZevGenericArrayDescriptor kOwnedIntDescriptor = {CopyOwnedInt,    CopyOwnedInts,    DestroyOwnedInt,
                                                       DestroyOwnedInts, OwnedIntDistance, sizeof(int*)};

// Pushes a copy of an owned int with the given value.
void PushOwnedInt(ZevGenericArray& array, int value)
{
    int local = value;
    int* pointer = &local;
    // The array gets a heap copy made by the descriptor, so the pointer to the stack variable is
    // never owned or freed.
    array.PushBack(&pointer);
}

std::vector<int> OwnedIntValues(const ZevGenericArray& array)
{
    std::vector<int> values;
    for (int i = 0; i < array.GetCount(); ++i)
        values.push_back(*array.Get<int*>(i));
    return values;
}

std::vector<int> PlainIntValues(const ZevGenericArray& array)
{
    std::vector<int> values;
    for (int i = 0; i < array.GetCount(); ++i)
        values.push_back(array.Get<int>(i));
    return values;
}

// Used as the filler for new slots. Numbering restarts at 100 on each call, so a value shows its
// place within the newly filled range. It bypasses CopyOwnedInt and therefore has to count its
// ints itself.
void FillOwnedInts(void* first, int count)
{
    for (int i = 0; i < count; ++i) {
        static_cast<int**>(first)[i] = new int(100 + i);
        ++gOwnedIntsAlive;
    }
}

} // namespace

TEST(GenericArrayTest, OneByOneGrowsByEightToThirtyTwoThenDoubles)
{
    GenericArrayHooks hooks;
    ZevGenericArray array(&ZevIntArrayDescriptor);
    std::vector<int> countsAtGrowth;
    for (int i = 0; i < 33; ++i) {
        // Comparing the log length around the push detects growth; i is then the count the array
        // had before it.
        const size_t before = GenericArrayReallocations().sizes.size();
        array.PushBack(&i);
        if (GenericArrayReallocations().sizes.size() != before)
            countsAtGrowth.push_back(i);
    }
    // Growth happens when the count has reached the capacity: 0, 8, 16 and 24 each add eight, and
    // 32 doubles to 64.
    EXPECT_EQ(countsAtGrowth, (std::vector<int>{0, 8, 16, 24, 32}));
    // Capacity times four bytes: 8 gives 32, and the final 64 gives 256.
    EXPECT_EQ(GenericArrayReallocations().sizes, (std::vector<size_t>{32, 64, 96, 128, 256}));
    EXPECT_EQ(array.GetCapacity(), 64);
    EXPECT_EQ(array.GetCount(), 33);
    EXPECT_EQ(array.Get<int>(32), 32);
    array.Destroy();
    EXPECT_EQ(array.GetData(), nullptr);
    // An array that was already destroyed must accept another Destroy.
    array.Destroy();
}

TEST(GenericArrayTest, BulkOperationsGrowToExactlyTheNewCount)
{
    GenericArrayHooks hooks;
    ZevGenericArray big;
    big.Init(100, nullptr, &ZevIntArrayDescriptor);
    big.Resize(10);
    ZevGenericArray empty(&ZevIntArrayDescriptor);
    big.Append(empty);
    // Having started with 100 elements, the array ends with no spare room. This is checked only
    // after both the cut and the empty append.
    EXPECT_EQ(big.GetCapacity(), 10);
    EXPECT_EQ(big.GetCount(), 10);

    const int seven = 7;
    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so the fill value has to
        // arrive as an argument.
        void (*grow)(ZevGenericArray&, const int&);
        int count;
        int capacity;
    } cases[] = {
        {"Resize", [](ZevGenericArray& a, const int&) { a.Resize(13); }, 13, 13},
        {"ResizeFill", [](ZevGenericArray& a, const int& v) { a.ResizeFill(13, &v); }, 13, 13},
        {"Reserve", [](ZevGenericArray& a, const int&) { a.Reserve(13); }, 10, 13},
        {"InsertFillAt", [](ZevGenericArray& a, const int& v) { a.InsertFillAt(2, 3, &v); }, 13, 13},
        {"Append itself", [](ZevGenericArray& a, const int&) { a.Append(a); }, 20, 20},
    };
    // Bulk calls reach exactly 10 + 3 = 13, where a step of eight would give 18. Reserve moves
    // only the capacity, and appending the array to itself must take 10 elements from a block that
    // is itself growing to 20.
    for (const Case& c : cases) {
        ZevGenericArray array;
        array.InitFill(10, &seven, &ZevIntArrayDescriptor);
        c.grow(array, seven);
        EXPECT_EQ(array.GetCount(), c.count) << c.what;
        EXPECT_EQ(array.GetCapacity(), c.capacity) << c.what;
        array.Destroy();
    }
    big.Destroy();
}

TEST(GenericArrayTest, ElementsAreBuiltAndDestroyedThroughTheDescriptor)
{
    gOwnedIntsAlive = 0;
    {
        ZevGenericArray array;
        array.Init(3, FillOwnedInts, &kOwnedIntDescriptor);
        EXPECT_EQ(OwnedIntValues(array), (std::vector<int>{100, 101, 102}));
        for (int value : {1, 2, 3})
            PushOwnedInt(array, value);
        EXPECT_EQ(gOwnedIntsAlive, 6);

        array.Resize(6);
        EXPECT_EQ(gOwnedIntsAlive, 6) << "the same count does nothing";
        array.Resize(4);
        EXPECT_EQ(gOwnedIntsAlive, 4) << "exactly the cut tail";
        // The four survivors stay in place and the filler sees only the two new slots, hence 100
        // and 101 at the end.
        array.Resize(6, FillOwnedInts);
        EXPECT_EQ(OwnedIntValues(array), (std::vector<int>{100, 101, 102, 1, 100, 101}));

        array.EraseAt(0);
        // After the first erase the values are 101, 102, 1, 100, 101. The end position is
        // exclusive, so 102 and 1 go.
        array.EraseRange(1, 3);
        EXPECT_EQ(OwnedIntValues(array), (std::vector<int>{101, 100, 101}));
        EXPECT_EQ(gOwnedIntsAlive, 3);

        ZevGenericArray copy;
        copy.InitCopy(array);
        copy.Assign(copy);
        EXPECT_EQ(OwnedIntValues(copy), (std::vector<int>{101, 100, 101})) << "assigning itself";
        copy.Assign(array);
        copy.Append(array);
        // Three ints belong to the array and six to the copy; the self-assignment neither leaked
        // nor lost any.
        EXPECT_EQ(gOwnedIntsAlive, 9);
        copy.PopBack();
        // The copy has five elements after PopBack, so the swap gives those to the array and its
        // three to the copy.
        copy.Swap(array);
        EXPECT_EQ(array.GetCount(), 5);
        EXPECT_EQ(copy.GetCount(), 3);
        copy.Clear();
        EXPECT_EQ(gOwnedIntsAlive, 5);
        EXPECT_NE(copy.GetData(), nullptr) << "Clear keeps the block";
        copy.Destroy();
        array.Destroy();
    }
    EXPECT_EQ(gOwnedIntsAlive, 0);
}

TEST(GenericArrayTest, ElementsTakenFromTheArrayItselfSurviveItsMoves)
{
    gOwnedIntsAlive = 0;
    ZevGenericArray array(&kOwnedIntDescriptor);
    // Eight elements fill the first growth step exactly, which forces the next push to move the
    // block.
    for (int value = 0; value < 8; ++value)
        PushOwnedInt(array, value);
    ASSERT_EQ(array.GetCapacity(), 8);

    array.PushBack(array.At(0));     // grows: the source moves with the block
    array.InsertAt(0, array.At(7));  // the source moves up by one
    array.InsertFillAt(1, 2, array.At(9));
    EXPECT_EQ(OwnedIntValues(array), (std::vector<int>{7, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 0}));

    // At(12) is one past the last element and serves only as the exclusive end; the range holds 7
    // and 0.
    array.InsertRangeAt(1, array.At(10), array.At(12));
    EXPECT_EQ(OwnedIntValues(array), (std::vector<int>{7, 7, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 0}));
    // The source range 1, 2, 3 lies inside the elements being replaced, so it must be copied
    // before they are destroyed.
    array.AssignRange(array.At(6), array.At(9));
    EXPECT_EQ(OwnedIntValues(array), (std::vector<int>{1, 2, 3}));
    array.ResizeFill(40, array.At(2));
    EXPECT_EQ(OwnedIntValues(array).back(), 3);
    // Three kept elements plus 37 copies of the last one.
    EXPECT_EQ(gOwnedIntsAlive, 40);
    array.Destroy();
    EXPECT_EQ(gOwnedIntsAlive, 0);
}

TEST(GenericArrayTest, PositionsAndEdges)
{
    ZevGenericArray array;
    array.Init(0, nullptr, &ZevIntArrayDescriptor);
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCapacity(), 0);

    for (int value : {1, 2, 3, 4})
        array.PushBack(&value);
    const int beforeLast = array.Get<int>(2);
    // Erasing returns the position that followed the erased element, which is now the end.
    EXPECT_EQ(array.EraseAt(3), array.At(3));
    EXPECT_EQ(array.Get<int>(2), beforeLast);
    EXPECT_EQ(array.EraseAt(3), nullptr) << "past the end";

    *static_cast<int*>(array.OpenSlotAt(1)) = 9;
    // OpenSlotAt moved 2 and 3 up and left the slot for the caller to write.
    EXPECT_EQ(PlainIntValues(array), (std::vector<int>{1, 9, 2, 3}));
    const int five = 5;
    // Inserting at the count itself is allowed and appends.
    array.InsertAt(4, &five);
    EXPECT_EQ(array.EraseRange(0, 2), array.At(0));
    EXPECT_EQ(PlainIntValues(array), (std::vector<int>{2, 3, 5}));
    array.Destroy();

    ZevGenericArray pointers(&ZevPointerArrayDescriptor);
    int targets[40];
    for (int& target : targets)
        pointers.PushBackPointer(&target);
    // A null pointer is an ordinary stored value here. This insert is the 41st element, after
    // growth from 32 to 64.
    pointers.InsertPointerAt(0, nullptr);
    EXPECT_EQ(pointers.GetCount(), 41);
    EXPECT_EQ(pointers.GetCapacity(), 64);
    EXPECT_EQ(pointers.Get<int*>(0), nullptr);
    EXPECT_EQ(pointers.Get<int*>(40), &targets[39]);
    pointers.Destroy();
}

TEST(GenericArrayTest, RefusedGrowthChangesNothing)
{
    GenericArrayHooks hooks;
    ZevGenericArray array(&ZevIntArrayDescriptor);
    // The array is full at eight, so every growing call below needs the refused reallocation.
    for (int value = 0; value < 8; ++value)
        array.PushBack(&value);
    GenericArrayReallocations().refuse = true;
    const int nine = 9;
    EXPECT_EQ(array.PushBack(&nine), nullptr);
    EXPECT_EQ(array.AppendSlot(), nullptr);
    EXPECT_EQ(array.OpenSlotAt(0), nullptr);
    // These three calls return nothing that is checked, so a refusal shows only in the unchanged
    // count, capacity and values.
    array.InsertFillAt(0, 4, &nine);
    array.Resize(20);
    array.Append(array);
    EXPECT_EQ(array.GetCount(), 8);
    EXPECT_EQ(array.GetCapacity(), 8);
    // The order also proves that no element was shifted before the growth was known to succeed.
    EXPECT_EQ(PlainIntValues(array), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    GenericArrayReallocations().refuse = false;
    array.Destroy();
}

TEST(GenericArrayTest, PlainDescriptors)
{
    struct Case {
        const ZevGenericArrayDescriptor* descriptor;
        uint32_t size;
    } cases[] = {{&ZevPointerArrayDescriptor, 8}, {&ZevPoint2ArrayDescriptor, 16}, {&ZevIntArrayDescriptor, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.descriptor->mElementSize, c.size);
        // Large enough for three of the 16-byte points, whose end is at byte 48, and aligned for
        // each element kind.
        alignas(16) unsigned char block[64] = {};
        EXPECT_EQ(c.descriptor->mDistance(block + 3 * c.size, block), 3);
        // Copying to a null destination must do nothing rather than write.
        c.descriptor->mCopyOne(nullptr, block);
        c.descriptor->mCopyN(nullptr, block, 2);
    }
    // A null destroy function marks elements that need no clean-up.
    EXPECT_TRUE(ZevIntArrayDescriptor.mDestroyOne == nullptr);

    const ZevGeomPoint2 points[2] = {{1.0, 2.0}, {3.0, 4.0}};
    ZevGeomPoint2 copies[2] = {};
    ZevPoint2ArrayDescriptor.mCopyN(copies, points, 2);
    EXPECT_EQ(copies[1].y, 4.0);
    const int ints[3] = {5, 6, 7};
    int intCopies[3] = {};
    ZevIntArrayDescriptor.mCopyN(intCopies, ints, 3);
    EXPECT_EQ(intCopies[2], 7);
}
