// A file of many deflated arrays, read by one field file: every array comes
// back as written, a damaged one in the middle reads as empty and is
// reported while the arrays after it still read right, and the next file
// opened by the same field file reads whole. Written twice with one field
// file, the bytes are the same both times and the same as arrays written
// one file each.

#include "tests/scene/io/zevfile/zev_field_file_test_support.h"

#include "scene/core/zev_status.h"
#include "scene/io/zevfile/zev_array_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kArrays = 120;

// Distinct counts, so each array's header can be found in the bytes;
// every array is past the compression minimum.
int IntCount(int k) { return 300 + k * 7; }
int DoubleCount(int k) { return 200 + k * 5; }
int32_t IntAt(int k, int i) { return (i * 31 + k * 977) % 4001 - (i % 5 == 0 ? k : 0); }
double DoubleAt(int k, int i) { return (i % 97) * 0.5 + k * 0.125 + (i % 3 ? 0.0 : 1e-3 * i); }

std::string Name(const char* prefix, int k) { return prefix + std::to_string(k); }

void WriteArrays(ZevStreamFieldFile& file, int seed)
{
    file.FieldWriteBegin("Mesh");
    file.FieldWriteBlockBegin();
    for (int k = 0; k < kArrays; ++k) {
        std::vector<int32_t> ints(static_cast<size_t>(IntCount(k)));
        for (int i = 0; i < IntCount(k); ++i)
            ints[static_cast<size_t>(i)] = IntAt(k + seed, i);
        file.FieldWriteBegin(Name("I", k).c_str());
        file.FieldWriteArrayInt(IntCount(k), ints.data());
        file.FieldWriteEnd();
        std::vector<double> doubles(static_cast<size_t>(DoubleCount(k)));
        for (int i = 0; i < DoubleCount(k); ++i)
            doubles[static_cast<size_t>(i)] = DoubleAt(k + seed, i);
        file.FieldWriteBegin(Name("D", k).c_str());
        file.FieldWriteArrayDouble(DoubleCount(k), doubles.data());
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// The arrays whose values differ from what was written (an empty one
// counts as different).
std::vector<std::string> WrongArrays(ZevStreamFieldFile& file, int seed)
{
    std::vector<std::string> wrong;
    if (!file.FieldReadBegin("Mesh") || !file.FieldReadBlockBegin())
        return {"Mesh"};
    for (int k = 0; k < kArrays; ++k) {
        int count = 0;
        bool same = file.FieldReadBegin(Name("I", k).c_str());
        const int32_t* ints = same ? file.FieldReadArrayInt(count) : nullptr;
        same = same && count == IntCount(k);
        for (int i = 0; same && i < count; ++i)
            same = ints[i] == IntAt(k + seed, i);
        file.FieldReadEnd();
        if (!same)
            wrong.push_back(Name("I", k));
        count = 0;
        same = file.FieldReadBegin(Name("D", k).c_str());
        const double* doubles = same ? file.FieldReadArrayDouble(count) : nullptr;
        same = same && count == DoubleCount(k);
        for (int i = 0; same && i < count; ++i)
            same = doubles[i] == DoubleAt(k + seed, i);
        file.FieldReadEnd();
        if (!same)
            wrong.push_back(Name("D", k));
    }
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    return wrong;
}

// Where the stored bytes of a deflated array of this code and count start.
size_t DeflatedDataAt(const std::string& bytes, char code, uint32_t count)
{
    std::string head(1, code);
    head.append(reinterpret_cast<const char*>(&count), 4);
    head.append("\x01\x00\x00\x00", 4);
    const size_t at = bytes.find(head);
    EXPECT_NE(at, std::string::npos) << code << count;
    EXPECT_EQ(bytes.find(head, at + 1), std::string::npos) << code << count;
    return at == std::string::npos ? 0 : at + 13;
}

uint32_t StoredLength(const std::string& bytes, size_t dataAt)
{
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + dataAt - 4, 4);
    return length;
}

// Compares the runs of one array with what was written.
template <typename T>
class ExpectedRuns final : public ZevArrayRuns {
public:
    ExpectedRuns(int k, int count, T (*at)(int, int)) : mK(k), mCount(count), mAt(at) {}
    bool Begin(int64_t elements) override { return elements == mCount; }
    bool Take(const void* elements, int64_t first, int64_t count) override
    {
        const T* values = static_cast<const T*>(elements);
        for (int64_t i = 0; i < count; ++i)
            same = same && values[i] == mAt(mK, static_cast<int>(first + i));
        taken += count;
        return true;
    }
    bool same = true;
    int64_t taken = 0;

private:
    int mK;
    int mCount;
    T (*mAt)(int, int);
};

ZevTestFileForm CompressedForm()
{
    ZevTestFileForm form;
    form.compression = true;
    return form;
}

TEST(ZevFieldFileManyArrays, ArraysAroundDamagedOnesReadBackAndTheNextFileReadsWhole)
{
    ScratchFolder scratch;
    const std::string goodPath = scratch.Sub("good.zev");
    const std::string otherPath = scratch.Sub("other.zev");
    ASSERT_EQ(WriteZevTestFile(goodPath, CompressedForm(), [](ZevStreamFieldFile& file) { WriteArrays(file, 0); }),
              "");
    ASSERT_EQ(WriteZevTestFile(otherPath, CompressedForm(), [](ZevStreamFieldFile& file) { WriteArrays(file, 5); }),
              "");
    const std::string good = ScratchFolder::ReadFile(goodPath);

    // Damage of several kinds, each in an array in the middle: a block type
    // that does not exist (the inflate fails at once), a byte changed deep
    // in the stream (it fails part way, or its check value does not
    // match), a stream cut short by its length word (it ends early).
    std::string damaged = good;
    const size_t badType = DeflatedDataAt(damaged, 'i', static_cast<uint32_t>(IntCount(40)));
    damaged[badType + 2] = static_cast<char>(0x07);
    const size_t changed = DeflatedDataAt(damaged, 'd', static_cast<uint32_t>(DoubleCount(60)));
    damaged[changed + StoredLength(damaged, changed) / 2] ^= static_cast<char>(0x5A);
    const size_t cut = DeflatedDataAt(damaged, 'i', static_cast<uint32_t>(IntCount(80)));
    const uint32_t shorter = StoredLength(damaged, cut) - 9;
    std::memcpy(damaged.data() + cut - 4, &shorter, 4);
    const std::string damagedPath = scratch.Sub("damaged.zev");
    ScratchFolder::WriteFile(damagedPath, damaged);

    // The status is the caller's, cleared before each file as the
    // importer clears its own.
    ZevStatus status;
    ZevStreamFieldFile file(false, &status);
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(damagedPath.c_str())) << file.GetStatus().GetErrorText();
    EXPECT_EQ(WrongArrays(file, 0), (std::vector<std::string>{"I40", "D60", "I80"}));
    EXPECT_EQ(file.GetStatus().GetCode(), ZevStatus::kInvalidFile);
    EXPECT_EQ(std::string(file.GetStatus().GetErrorText()).rfind("File is corrupted", 0), 0u);
    file.Close();

    // The same field file, the next files: nothing of the failures stays.
    for (int round = 0; round < 2; ++round) {
        status.Clear();
        ASSERT_TRUE(file.OpenFile(otherPath.c_str())) << file.GetStatus().GetErrorText();
        EXPECT_TRUE(WrongArrays(file, 5).empty());
        EXPECT_FALSE(file.GetStatus().IsError()) << file.GetStatus().GetErrorText();
        file.Close();
        status.Clear();
        ASSERT_TRUE(file.OpenFile(goodPath.c_str())) << file.GetStatus().GetErrorText();
        EXPECT_TRUE(WrongArrays(file, 0).empty());
        EXPECT_FALSE(file.GetStatus().IsError()) << file.GetStatus().GetErrorText();
        file.Close();
    }
}

// Arrays handed to a reader in runs are inflated into memory the open file
// lends from one array to the next: reading many takes a few allocations,
// not one or more per array, and every value still arrives as written.
TEST(ZevFieldFileManyArrays, ArraysReadInRunsShareTheFilesMemory)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("runs.zev");
    ASSERT_EQ(WriteZevTestFile(path, CompressedForm(), [](ZevStreamFieldFile& file) { WriteArrays(file, 2); }), "");
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
        ASSERT_TRUE(file.FieldReadBegin("Mesh"));
        ASSERT_TRUE(file.FieldReadBlockBegin());
        std::vector<std::string> wrong;
        int allocations = 0;
        {
            const ZevTestAllocationCount counting;
            for (int k = 0; k < kArrays; ++k) {
                ExpectedRuns<int32_t> ints(k + 2, IntCount(k), &IntAt);
                if (!file.FieldReadBegin(Name("I", k).c_str()) || !file.FieldReadArrayIntRuns(1, ints) || !ints.same ||
                    ints.taken != IntCount(k))
                    wrong.push_back(Name("I", k));
                file.FieldReadEnd();
                ExpectedRuns<double> doubles(k + 2, DoubleCount(k), &DoubleAt);
                if (!file.FieldReadBegin(Name("D", k).c_str()) || !file.FieldReadArrayDoubleRuns(1, doubles) ||
                    !doubles.same || doubles.taken != DoubleCount(k))
                    wrong.push_back(Name("D", k));
                file.FieldReadEnd();
            }
            allocations = counting.Count();
        }
        EXPECT_TRUE(wrong.empty()) << wrong.front();
        // The inflater's two at its first use; sizes grow from array to
        // array and the lent memory doubles when too small (1,200 bytes
        // first, 6,360 last: four blocks).
        EXPECT_LE(allocations, 8);
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
        EXPECT_FALSE(file.GetStatus().IsError()) << file.GetStatus().GetErrorText();
        file.Close();
    }
}

TEST(ZevFieldFileManyArrays, OneFieldFileWritesTheBytesOfFreshOnes)
{
    ScratchFolder scratch;
    // Each file by a field file of its own.
    const std::string firstPath = scratch.Sub("first.zev");
    const std::string secondPath = scratch.Sub("second.zev");
    ASSERT_EQ(WriteZevTestFile(firstPath, CompressedForm(), [](ZevStreamFieldFile& file) { WriteArrays(file, 0); }),
              "");
    ASSERT_EQ(WriteZevTestFile(secondPath, CompressedForm(), [](ZevStreamFieldFile& file) { WriteArrays(file, 3); }),
              "");
    // Both by one field file, the second at another level and back.
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    file.SetCompression(true);
    ZevFileHeaderInfo info;
    info.mFileVersion = 7400;
    for (int level : {3, 9, 3}) {
        const std::string path = scratch.Sub("again" + std::to_string(level) + ".zev");
        file.SetCompressionLevel(level);
        ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, &info)) << file.GetStatus().GetErrorText();
        WriteArrays(file, level == 9 ? 3 : 0);
        ASSERT_TRUE(file.Close()) << file.GetStatus().GetErrorText();
        ASSERT_FALSE(file.GetStatus().IsError()) << file.GetStatus().GetErrorText();
    }
    const std::string first = ScratchFolder::ReadFile(firstPath);
    const std::string second = ScratchFolder::ReadFile(secondPath);
    const std::string again = ScratchFolder::ReadFile(scratch.Sub("again3.zev"));
    const std::string levelNine = ScratchFolder::ReadFile(scratch.Sub("again9.zev"));
    // The files differ in their time stamps; the arrays, where a compressor
    // kept from the array before would show, are compared.
    auto stored = [](const std::string& bytes, char code, int count) {
        const size_t at = DeflatedDataAt(bytes, code, static_cast<uint32_t>(count));
        return bytes.substr(at, StoredLength(bytes, at));
    };
    int nineDiffers = 0;
    for (int k = 0; k < kArrays; ++k) {
        EXPECT_EQ(stored(again, 'i', IntCount(k)), stored(first, 'i', IntCount(k))) << k;
        EXPECT_EQ(stored(again, 'd', DoubleCount(k)), stored(first, 'd', DoubleCount(k))) << k;
        nineDiffers += stored(levelNine, 'i', IntCount(k)) != stored(second, 'i', IntCount(k));
    }
    EXPECT_EQ(again.size(), first.size());
    // Level 9 was used where it was asked for, and reads back.
    EXPECT_GT(nineDiffers, 0);
    ZevStreamFieldFile reader;
    reader.SetZev7Mode(true);
    ASSERT_TRUE(reader.OpenFile(scratch.Sub("again9.zev").c_str()));
    EXPECT_TRUE(WrongArrays(reader, 3).empty());
    reader.Close();
}

} // namespace
