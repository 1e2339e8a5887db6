// Long value lists of equal-width numbers in blocks past the one-piece
// size stay in the file and are read through a window of whole values:
// every value comes back across window and buffer refills, in every file
// form, in order and after jumps back; lists of mixed widths are copied as
// before; damage inside a left list still refuses the block; and reading
// such a list never asks for memory the size of the list.

#include "tests/scene/io/zevfile/zev_field_file_test_support.h"

#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_field_list.h"
#include "scene/io/zevfile/zev_streamed_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Enough doubles for a list past the streaming size and a block past the
// one-piece size; 9 bytes each, so values straddle every 8 KB buffer and
// the window holds a count of them that divides nothing in the file.
constexpr int kStreamedDoubles = 520000;
constexpr int kStreamedInts = 260000;
constexpr int kMixedPairs = 80000;
static_assert(int64_t{kStreamedDoubles} * 9 > ZevFieldList::kOnePieceLimit);
static_assert(int64_t{kStreamedInts} * 5 > ZevStreamedValues::kMinimumLength);
static_assert(int64_t{kMixedPairs} * 14 > ZevStreamedValues::kMinimumLength);

double StreamedDoubleAt(int i) { return i * 0.5 + 1.0 / 3.0; }
int32_t StreamedIntAt(int i) { return i % 2 ? -i : i * 7; }

void WriteStreamedLists(ZevStreamFieldFile& file)
{
    file.FieldWriteNamedInt("Before", 7);
    file.FieldWriteBegin("Mesh");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Doubles");
    for (int i = 0; i < kStreamedDoubles; ++i)
        file.FieldWriteDouble(StreamedDoubleAt(i));
    file.FieldWriteEnd();
    file.FieldWriteBegin("Ints");
    for (int i = 0; i < kStreamedInts; ++i)
        file.FieldWriteInt(StreamedIntAt(i));
    file.FieldWriteEnd();
    file.FieldWriteBegin("Mixed");
    for (int i = 0; i < kMixedPairs; ++i) {
        file.FieldWriteInt(i);
        file.FieldWriteDouble(-StreamedDoubleAt(i));
    }
    file.FieldWriteEnd();
    file.FieldWriteNamedInt("Small", 3);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteNamedInt("After", 8);
}

// Every value of the three lists, in order; the first mismatch is
// reported and ends the check.
void ExpectStreamedLists(ZevStreamFieldFile& file)
{
    EXPECT_EQ(file.FieldReadNamedInt("Before", 0), 7);
    EXPECT_EQ(file.FieldReadNamedInt("After", 0), 8);
    ASSERT_TRUE(file.FieldReadBegin("Mesh"));
    ASSERT_TRUE(file.FieldReadBlockBegin()) << file.GetStatus().GetErrorText();
    ASSERT_TRUE(file.FieldReadBegin("Doubles"));
    ASSERT_EQ(file.FieldReadGetValueCount(), kStreamedDoubles);
    for (int i = 0; i < kStreamedDoubles; ++i) {
        ASSERT_EQ(file.FieldReadGetValueType(), 'D') << i;
        ASSERT_EQ(file.FieldReadDouble(), StreamedDoubleAt(i)) << i;
    }
    EXPECT_EQ(file.FieldReadGetRemainingCount(), 0);
    EXPECT_EQ(file.FieldReadDouble(), 0.0);
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("Ints"));
    ASSERT_EQ(file.FieldReadGetValueCount(), kStreamedInts);
    for (int i = 0; i < kStreamedInts; ++i)
        ASSERT_EQ(file.FieldReadInt(), StreamedIntAt(i)) << i;
    file.FieldReadEnd();
    ASSERT_TRUE(file.FieldReadBegin("Mixed"));
    ASSERT_EQ(file.FieldReadGetValueCount(), 2 * kMixedPairs);
    for (int i = 0; i < kMixedPairs; ++i) {
        ASSERT_EQ(file.FieldReadInt(), i) << i;
        ASSERT_EQ(file.FieldReadDouble(), -StreamedDoubleAt(i)) << i;
    }
    file.FieldReadEnd();
    EXPECT_EQ(file.FieldReadNamedInt("Small", 0), 3);
    // Back to the start of a list, then a jump to its last value.
    ASSERT_TRUE(file.FieldReadBeginInstance("Doubles", 0));
    EXPECT_EQ(file.FieldReadDouble(), StreamedDoubleAt(0));
    ASSERT_TRUE(file.FieldReadBeginInstance("Doubles", 0));
    EXPECT_EQ(file.FieldReadDouble(), StreamedDoubleAt(0));
    file.FieldReadEnd();
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
}

// The start of the named list's values in a 32-bit file.
size_t StreamedListStart(const std::string& bytes, const std::string& name)
{
    const size_t at = bytes.find(std::string(1, static_cast<char>(name.size())) + name);
    return at == std::string::npos ? at : at + 1 + name.size();
}

size_t gStreamedLargestRequest = 0;
ZevMallocHandler gStreamedPreviousMalloc = nullptr;

void* StreamedRecordingMalloc(size_t size)
{
    gStreamedLargestRequest = std::max(gStreamedLargestRequest, size);
    return gStreamedPreviousMalloc ? gStreamedPreviousMalloc(size) : std::malloc(size);
}

} // namespace

TEST(ZevFieldFileStreamedValues, EveryValueReadsBackInEachForm)
{
    struct Case {
        const char* name;
        ZevTestFileForm form;
        bool inMemory;
    };
    ZevTestFileForm wide;
    wide.wide = true;
    wide.version = 7500;
    ZevTestFileForm encrypted;
    encrypted.encrypted = true;
    const Case cases[] = {{"narrow", ZevTestFileForm(), false},
                          {"wide", wide, false},
                          {"encrypted", encrypted, false},
                          {"in memory", ZevTestFileForm(), true}};
    ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Sub(std::string(c.name) + ".zev");
        ASSERT_EQ(WriteZevTestFile(path, c.form, WriteStreamedLists), "");
        ZevStreamFieldFile file(c.form.wide);
        file.SetZev7Mode(true);
        const std::string bytes = c.inMemory ? ScratchFolder::ReadFile(path) : std::string();
        ASSERT_TRUE(c.inMemory ? file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size()))
                               : file.OpenFile(path.c_str()))
            << file.GetStatus().GetErrorText();
        ExpectStreamedLists(file);
    }
}

TEST(ZevFieldFileStreamedValues, DamageInsideALeftListRefusesTheBlock)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("damaged.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(), WriteStreamedLists), "");
    const std::string good = ScratchFolder::ReadFile(path);
    const size_t doubles = StreamedListStart(good, "Doubles");
    ASSERT_NE(doubles, std::string::npos);
    ASSERT_EQ(good[doubles + 9 * 300000], 'D');

    // An unknown code deep inside the list.
    std::string unknown = good;
    unknown[doubles + 9 * 300000] = 'X';
    ZevStreamFieldFile damaged;
    damaged.SetZev7Mode(true);
    ASSERT_TRUE(damaged.OpenMemory(unknown.data(), static_cast<int64_t>(unknown.size())));
    ASSERT_TRUE(damaged.FieldReadBegin("Mesh"));
    EXPECT_FALSE(damaged.FieldReadBlockBegin());
    EXPECT_TRUE(damaged.GetStatus().IsError());

    // A code of the same width reads as what it says.
    std::string other = good;
    other[doubles + 9 * 300000] = 'L';
    ZevStreamFieldFile same;
    same.SetZev7Mode(true);
    ASSERT_TRUE(same.OpenMemory(other.data(), static_cast<int64_t>(other.size())));
    ASSERT_TRUE(same.FieldReadBegin("Mesh"));
    ASSERT_TRUE(same.FieldReadBlockBegin());
    ASSERT_TRUE(same.FieldReadBegin("Doubles"));
    for (int i = 0; i < 300000; ++i)
        same.FieldReadDouble();
    EXPECT_EQ(same.FieldReadGetValueType(), 'L');
    same.FieldReadInt64();
    EXPECT_EQ(same.FieldReadDouble(), StreamedDoubleAt(300001));
}

TEST(ZevFieldFileStreamedValues, ReadingALongListTakesNoMemoryOfItsSize)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("memory.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(), WriteStreamedLists), "");
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    ASSERT_TRUE(file.FieldReadBegin("Mesh"));
    gStreamedLargestRequest = 0;
    gStreamedPreviousMalloc = ZevGetMallocHandler();
    ZevSetMallocHandler(&StreamedRecordingMalloc);
    double sum = 0.0;
    const bool entered = file.FieldReadBlockBegin() && file.FieldReadBegin("Doubles");
    for (int i = 0; entered && i < kStreamedDoubles; ++i)
        sum += file.FieldReadDouble();
    ZevSetMallocHandler(gStreamedPreviousMalloc);
    ASSERT_TRUE(entered);
    EXPECT_GT(sum, 0.0);
    // The mixed list is copied whole; the equal-width ones take a window.
    EXPECT_GE(gStreamedLargestRequest, static_cast<size_t>(kMixedPairs) * 14);
    EXPECT_LT(gStreamedLargestRequest, static_cast<size_t>(kStreamedInts) * 5);
}
