// Big array values in blocks past the one-piece size stay in the file
// until read: handed out in runs through a window they come back whole
// and in order, in every file form (deflated ones inflated a window at a
// time); read whole, or read again, they are the same; damaged deflated
// data gives nothing either way; a reader that stops leaves the rest of
// the block readable; and taking one in runs never asks for memory the
// size of the array.

#include "tests/scene/io/zevfile/zev_field_file_test_support.h"

#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_array_runs.h"
#include "scene/io/zevfile/zev_field_list.h"
#include "scene/io/zevfile/zev_streamed_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Big enough for arrays past the streaming size and a block past the
// one-piece size; the point count is no multiple of the window's.
constexpr int kArrayPoints = 400003;
constexpr int kArrayInts = 300001;
static_assert(int64_t{kArrayPoints} * 3 * 8 > ZevStreamedArray::kMinimumLength);
static_assert(int64_t{kArrayInts} * 4 > ZevStreamedArray::kMinimumLength);
static_assert(int64_t{kArrayPoints} * 3 * 8 + int64_t{kArrayInts} * 4 > ZevFieldList::kOnePieceLimit);

// Exact in the ASCII form's digits too, and scattered enough that the
// deflated array still fills a big block.
double ArrayDoubleAt(int i) { return static_cast<double>((int64_t{i} * 2654435761) % 1000003) * 0.25 - 0.5; }
int32_t ArrayIntAt(int i) { return i % 3 ? -i : i * 5; }

void WriteBigArrays(ZevStreamFieldFile& file)
{
    std::vector<double> points(static_cast<size_t>(kArrayPoints) * 3);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = ArrayDoubleAt(static_cast<int>(i));
    std::vector<int32_t> ints(kArrayInts);
    for (int i = 0; i < kArrayInts; ++i)
        ints[i] = ArrayIntAt(i);
    file.FieldWriteBegin("Mesh");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Points");
    file.FieldWriteArrayDouble(kArrayPoints, points.data(), 3);
    file.FieldWriteEnd();
    file.FieldWriteBegin("Ints");
    file.FieldWriteArrayInt(kArrayInts, ints.data());
    file.FieldWriteEnd();
    file.FieldWriteNamedInt("Small", 3);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteNamedInt("After", 8);
}

// Checks the runs as they come: in order, whole items but for the last,
// each element as written.
template <typename T>
class CheckedRuns final : public ZevArrayRuns {
public:
    CheckedRuns(int itemElements, T (*expected)(int)) : mItem(itemElements), mExpected(expected) {}
    bool Begin(int64_t elements) override
    {
        ++begun;
        announced = elements;
        return true;
    }
    bool Take(const void* elements, int64_t first, int64_t count) override
    {
        EXPECT_EQ(first, taken);
        EXPECT_EQ(first % mItem, 0);
        const T* values = static_cast<const T*>(elements);
        for (int64_t i = 0; i < count && mismatches == 0; ++i) {
            if (values[i] != mExpected(static_cast<int>(first + i))) {
                if (!quiet)
                    ADD_FAILURE() << "element " << first + i;
                ++mismatches;
            }
        }
        taken += count;
        ++runs;
        return runs < stopAfter;
    }

    int begun = 0;
    int64_t announced = -1;
    int64_t taken = 0;
    int runs = 0;
    int mismatches = 0;
    int stopAfter = 1 << 30;
    // Damaged data may hand out wrong elements before the damage shows.
    bool quiet = false;

private:
    int mItem;
    T (*mExpected)(int);
};

void ExpectBigArrays(ZevStreamFieldFile& file, bool binary, bool oneRun)
{
    ASSERT_TRUE(file.FieldReadBegin("Mesh"));
    ASSERT_TRUE(file.FieldReadBlockBegin()) << file.GetStatus().GetErrorText();
    ASSERT_TRUE(file.FieldReadBegin("Points"));
    EXPECT_EQ(file.FieldReadGetValueCount(), 1);
    EXPECT_EQ(file.FieldReadGetValueType(), binary ? 'd' : 'a');
    CheckedRuns<double> points(3, ArrayDoubleAt);
    EXPECT_TRUE(file.FieldReadArrayDoubleRuns(3, points));
    EXPECT_EQ(points.begun, 1);
    EXPECT_EQ(points.announced, int64_t{kArrayPoints} * 3);
    EXPECT_EQ(points.taken, int64_t{kArrayPoints} * 3);
    if (oneRun) {
        EXPECT_EQ(points.runs, 1);
    } else {
        EXPECT_GT(points.runs, 1);
    }
    // Past the only value: nothing more.
    CheckedRuns<double> none(1, ArrayDoubleAt);
    EXPECT_TRUE(file.FieldReadArrayDoubleRuns(1, none));
    EXPECT_EQ(none.announced, 0);
    file.FieldReadEnd();

    // Whole, then in runs again: the same elements.
    ASSERT_TRUE(file.FieldReadBeginInstance("Points", 0));
    int count = 0;
    const double* whole = file.FieldReadArrayDouble(count);
    ASSERT_EQ(count, kArrayPoints * 3);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(whole[i], ArrayDoubleAt(i)) << i;
    ASSERT_TRUE(file.FieldReadBeginInstance("Points", 0));
    CheckedRuns<double> again(3, ArrayDoubleAt);
    EXPECT_TRUE(file.FieldReadArrayDoubleRuns(3, again));
    EXPECT_EQ(again.taken, int64_t{kArrayPoints} * 3);
    file.FieldReadEnd();

    ASSERT_TRUE(file.FieldReadBegin("Ints"));
    // A scalar read of an array value sees its element count, as for an
    // array held in memory.
    if (binary) {
        EXPECT_EQ(file.FieldReadInt(), kArrayInts);
    }
    ASSERT_TRUE(file.FieldReadBeginInstance("Ints", 0));
    CheckedRuns<int32_t> ints(1, ArrayIntAt);
    EXPECT_TRUE(file.FieldReadArrayIntRuns(1, ints));
    EXPECT_EQ(ints.taken, kArrayInts);
    file.FieldReadEnd();
    // An array of another type is no array of doubles (ASCII arrays have
    // no type).
    if (binary) {
        ASSERT_TRUE(file.FieldReadBeginInstance("Ints", 0));
        CheckedRuns<double> wrong(1, ArrayDoubleAt);
        EXPECT_TRUE(file.FieldReadArrayDoubleRuns(1, wrong));
        EXPECT_EQ(wrong.announced, 0);
        EXPECT_EQ(wrong.taken, 0);
        file.FieldReadEnd();
    }
    EXPECT_EQ(file.FieldReadNamedInt("Small", 0), 3);
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    EXPECT_EQ(file.FieldReadNamedInt("After", 0), 8);
}

size_t gArraysLargestRequest = 0;
ZevMallocHandler gArraysPreviousMalloc = nullptr;

void* ArraysRecordingMalloc(size_t size)
{
    gArraysLargestRequest = std::max(gArraysLargestRequest, size);
    return gArraysPreviousMalloc ? gArraysPreviousMalloc(size) : std::malloc(size);
}

} // namespace

TEST(ZevFieldFileStreamedArrays, EveryElementReadsBackInEachForm)
{
    struct Case {
        const char* name;
        ZevTestFileForm form;
        bool inMemory;
        bool oneRun;
    };
    ZevTestFileForm wide;
    wide.wide = true;
    wide.version = 7500;
    ZevTestFileForm encrypted;
    encrypted.encrypted = true;
    ZevTestFileForm compressed;
    compressed.compression = true;
    ZevTestFileForm ascii;
    ascii.binary = false;
    const Case cases[] = {{"narrow", ZevTestFileForm(), false, false}, {"wide", wide, false, false},
                          {"encrypted", encrypted, false, false},      {"in memory", ZevTestFileForm(), true, false},
                          {"compressed", compressed, false, false},     {"ascii", ascii, false, true}};
    ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Sub(std::string(c.name) + ".zev");
        ASSERT_EQ(WriteZevTestFile(path, c.form, WriteBigArrays), "");
        ZevStreamFieldFile file(c.form.wide);
        file.SetZev7Mode(true);
        const std::string bytes = c.inMemory ? ScratchFolder::ReadFile(path) : std::string();
        ASSERT_TRUE(c.inMemory ? file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size()))
                               : file.OpenFile(path.c_str()))
            << file.GetStatus().GetErrorText();
        ExpectBigArrays(file, c.form.binary, c.oneRun);
    }
}

TEST(ZevFieldFileStreamedArrays, AReaderThatStopsLeavesTheBlockReadable)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("stopped.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(), WriteBigArrays), "");
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    ASSERT_TRUE(file.FieldReadBegin("Mesh"));
    ASSERT_TRUE(file.FieldReadBlockBegin());
    ASSERT_TRUE(file.FieldReadBegin("Points"));
    CheckedRuns<double> stopping(3, ArrayDoubleAt);
    stopping.stopAfter = 2;
    EXPECT_FALSE(file.FieldReadArrayDoubleRuns(3, stopping));
    EXPECT_EQ(stopping.runs, 2);
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("Ints"));
    int count = 0;
    const int32_t* ints = file.FieldReadArrayInt(count);
    ASSERT_EQ(count, kArrayInts);
    EXPECT_EQ(ints[kArrayInts - 1], ArrayIntAt(kArrayInts - 1));
    file.FieldReadEnd();
    EXPECT_EQ(file.FieldReadNamedInt("Small", 0), 3);
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    EXPECT_EQ(file.FieldReadNamedInt("After", 0), 8);
}

TEST(ZevFieldFileStreamedArrays, ReadingInRunsTakesNoMemoryOfTheArraysSize)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("memory.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(), WriteBigArrays), "");
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    ASSERT_TRUE(file.FieldReadBegin("Mesh"));
    gArraysLargestRequest = 0;
    gArraysPreviousMalloc = ZevGetMallocHandler();
    ZevSetMallocHandler(&ArraysRecordingMalloc);
    CheckedRuns<double> points(3, ArrayDoubleAt);
    const bool entered = file.FieldReadBlockBegin() && file.FieldReadBegin("Points");
    const bool read = entered && file.FieldReadArrayDoubleRuns(3, points);
    ZevSetMallocHandler(gArraysPreviousMalloc);
    ASSERT_TRUE(read);
    EXPECT_EQ(points.taken, int64_t{kArrayPoints} * 3);
    EXPECT_LT(gArraysLargestRequest, static_cast<size_t>(kArrayInts) * 4);
}

TEST(ZevFieldFileStreamedArrays, DamagedDeflatedDataGivesNoElements)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("damaged.zev");
    ZevTestFileForm compressed;
    compressed.compression = true;
    ASSERT_EQ(WriteZevTestFile(path, compressed, WriteBigArrays), "");
    std::string bytes = ScratchFolder::ReadFile(path);
    const size_t name = bytes.find(std::string("\x06Points"));
    ASSERT_NE(name, std::string::npos);
    const size_t data = name + 7 + ZevStreamedArray::kHeadBytes;
    ASSERT_EQ(bytes[name + 7], 'd');
    ASSERT_EQ(bytes[name + 7 + 5], 1) << "deflated";
    ASSERT_GT(bytes.size(), data + 2000);
    for (size_t i = data + 1000; i < data + 1100; ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
    ASSERT_TRUE(file.FieldReadBegin("Mesh"));
    ASSERT_TRUE(file.FieldReadBlockBegin());
    ASSERT_TRUE(file.FieldReadBegin("Points"));
    CheckedRuns<double> points(3, ArrayDoubleAt);
    points.quiet = true;
    EXPECT_FALSE(file.FieldReadArrayDoubleRuns(3, points));
    EXPECT_LT(points.taken, int64_t{kArrayPoints} * 3);
    ASSERT_TRUE(file.FieldReadBeginInstance("Points", 0));
    int count = -1;
    file.FieldReadArrayDouble(count);
    EXPECT_EQ(count, 0);
    file.FieldReadEnd();
    EXPECT_EQ(file.FieldReadNamedInt("Small", 0), 3);
}
