// Values a file cannot hold and values that contradict themselves: sizes
// past what the file's words can say are refused, never cut; arrays that
// fail their own checks are reported as damage, not read as empty.
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "string_user_stream.h"
#include "zev_field_file_test_support.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tests the size limits and damage checks of field files by feeding them extremes without needing
// gigabytes of disk. Two fake streams stand in for storage: one counts bytes and drops them, the
// other reports positions shifted by a claimed gap. The first two tests create a file on such a
// stream, write fields, and expect a "4 GiB" error where 32 bits cannot hold a size or position.
// The last test writes a real file, changes one byte at a time in a memory copy, and expects the
// array read to report corruption.
constexpr int64_t kFourGiB = int64_t{1} << 32;

// Bytes are counted and dropped: a stream for writes of any size.
class CountingUserStream : public StringUserStream {
public:
    int64_t written = 0;
    uint64_t Write(const void* /*data*/, uint64_t size) override
    {
        // The position must advance although the data is dropped, since the writer may ask the
        // stream where it stands.
        position += static_cast<int64_t>(size);
        written += static_cast<int64_t>(size);
        return size;
    }
};

// A stream that claims a stretch of holeSize bytes, never written, at the
// position it had when the hole was made: the writer believes the file is
// that much longer from there on.
class HoleUserStream : public StringUserStream {
public:
    int64_t holeAt = -1;
    int64_t holeSize = 0;

    void MakeHole(int64_t size)
    {
        holeAt = position;
        holeSize = size;
    }
    // Maps a real offset to the one the writer sees. With a hole of 4 GiB made at 1000, real 999
    // stays 999, while real 1000 becomes 4294968296. A holeAt of -1 means no hole yet, and offsets
    // pass through unchanged.
    int64_t Claimed(int64_t real) const { return holeAt >= 0 && real >= holeAt ? real + holeSize : real; }
    int64_t GetPosition() override { return Claimed(position); }
    bool Seek(int64_t offset, int origin) override
    {
        // Relative seeks start from claimed offsets, because the writer computes its offsets from
        // what GetPosition told it. The sum is turned back into a real offset below.
        const int64_t base = origin == 1   ? Claimed(position)
                             : origin == 2 ? Claimed(static_cast<int64_t>(bytes.size()))
                                           : 0;
        const int64_t target = base + offset;
        // Targets before the hole need no shift, so the writer can still go back and patch bytes
        // it wrote earlier.
        if (holeAt < 0 || target < holeAt)
            return StringUserStream::Seek(target, 0);
        // No bytes exist inside the hole, so a seek there fails rather than landing on unrelated
        // data.
        if (target < holeAt + holeSize)
            return false;
        return StringUserStream::Seek(target - holeSize, 0);
    }
    bool SetPosition(int64_t at) override { return Seek(at, 0); }
};

TEST(ZevFieldFileLimits, AnArrayOfFourGibibytesIsRefusedBeforeItIsWritten)
{
    // 2^29 + 16 doubles: within the element limit, past the 32-bit length.
    const int count = (1 << 29) + 16;
    // 536870928 elements of 8 bytes make 4294967424 bytes, which is 2^32 + 128. Cut to 32 bits the
    // length would read as 128, the silent damage this test guards against.
    const size_t bytes = static_cast<size_t>(count) * sizeof(double);
    // Reserves address space only: anonymous pages read as zero and take no real storage until
    // touched, so the test stays cheap as long as the refusal comes before the elements are read.
    void* zeros = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    for (int version : {7400, 7500}) {
        SCOPED_TRACE(version);
        CountingUserStream stream;
        ZevStreamFieldFile file(version == 7500);
        file.SetZev7Mode(true);
        ZevFileHeaderInfo info;
        info.mFileVersion = version;
        ASSERT_TRUE(file.CreateStream(&stream, nullptr, nullptr, true, false, &info));
        // Taken after CreateStream, so bytes written while creating the file do not count towards
        // the array.
        const int64_t before = stream.written;
        file.FieldWriteBegin("Huge");
        file.FieldWriteArrayDouble(count, static_cast<const double*>(zeros));
        EXPECT_EQ(file.GetStatus().GetCode(), ZevStatus::kInvalidParameter);
        EXPECT_NE(std::string(file.GetStatus().GetErrorText()).find("4 GiB"), std::string::npos)
            << file.GetStatus().GetErrorText();
        // The margin of 64 leaves room for the start of the field, but not for any real part of
        // the elements.
        EXPECT_LT(stream.written - before, 64) << "the elements were written";
        EXPECT_FALSE(file.Close());
    }
    munmap(zeros, bytes);
}

TEST(ZevFieldFileLimits, RecordsPastFourGibibytesNeedTheWideForm)
{
    struct Case {
        int version;
        bool saved;
    };
    for (const Case& c : {Case{7400, false}, Case{6100, false}, Case{7500, true}}) {
        SCOPED_TRACE(c.version);
        HoleUserStream stream;
        ZevStreamFieldFile file(c.version == 7500);
        file.SetZev7Mode(c.version >= 7000);
        ZevFileHeaderInfo info;
        info.mFileVersion = c.version;
        ASSERT_TRUE(file.CreateStream(&stream, nullptr, nullptr, true, false, &info));
        file.FieldWriteNamedInt("Before", 1);
        // The hole opens between two fields, so "Before" lies at small offsets while "After" and
        // "Last" start beyond 2^32.
        stream.MakeHole(kFourGiB);
        file.FieldWriteNamedInt("After", 2);
        file.FieldWriteNamedInt("Last", 3);
        const bool closed = file.Close();
        // The failure may show in the result of Close or in the status; a file counts as saved
        // only when both are good.
        EXPECT_EQ(closed && !file.GetStatus().IsError(), c.saved) << file.GetStatus().GetErrorText();
        if (!c.saved) {
            EXPECT_NE(std::string(file.GetStatus().GetErrorText()).find("4 GiB"), std::string::npos)
                << file.GetStatus().GetErrorText();
        }
    }
}

// The offset of the array header of the field named name.
size_t ArrayHeaderOf(const std::string& bytes, const std::string& name)
{
    // Takes the first match, so the name must not occur earlier in the file. The extra 1 steps
    // over the type code between the name and the header. In the header the count is at 0, the
    // encoding at 4, the stored length at 8 and the data at 12.
    const size_t at = bytes.find(name);
    return at == std::string::npos ? at : at + name.size() + 1;
}

TEST(ZevFieldFileLimits, ArraysFailingTheirOwnChecksAreReportedAsDamage)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("arrays.zev");
    std::vector<int32_t> values(3000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int32_t>(i * 7 % 1000);
    ZevTestFileForm form;
    form.compression = true;
    ASSERT_EQ(WriteZevTestFile(path, form,
                               [&](ZevStreamFieldFile& file) {
                                   file.FieldWriteBegin("Packed");
                                   file.FieldWriteArrayInt(static_cast<int>(values.size()), values.data());
                                   file.FieldWriteEnd();
                                   // Switched off between the two fields, so one file holds the
                                   // same values in deflated and in raw form.
                                   file.SetCompression(false);
                                   file.FieldWriteBegin("Plain");
                                   file.FieldWriteArrayInt(static_cast<int>(values.size()), values.data());
                                   file.FieldWriteEnd();
                               }),
              "");
    const std::string whole = ScratchFolder::ReadFile(path);
    const size_t packed = ArrayHeaderOf(whole, "Packed");
    const size_t plain = ArrayHeaderOf(whole, "Plain");
    ASSERT_NE(packed, std::string::npos);
    ASSERT_NE(plain, std::string::npos);
    ASSERT_EQ(whole[packed + 4], 1) << "the first array is deflated";
    ASSERT_EQ(whole[plain + 4], 0) << "the second is not";
    uint32_t packedLength = 0;
    // Copied because the length word may sit at an unaligned offset in the string.
    std::memcpy(&packedLength, whole.data() + packed + 8, 4);

    struct Case {
        const char* what;
        const char* field;
        size_t at;  // byte changed
        int delta;
    };
    // Each case changes one byte. The count 3000 is 0x0BB8, so adding or taking 1 in its lowest
    // byte gives 3001 or 2999 with no carry. For "Plain" the stored 12000 bytes then disagree with
    // the 12004 or 11996 the count calls for.
    const Case cases[] = {
        {"wrong check value", "Packed", packed + 12 + packedLength - 1, 1},
        {"deflated count one more", "Packed", packed, 1},
        {"deflated count one less", "Packed", packed, -1},
        {"raw bytes short of the count", "Plain", plain, 1},
        {"raw bytes past the count", "Plain", plain, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = whole;
        damaged[c.at] = static_cast<char>(damaged[c.at] + c.delta);
        ZevStreamFieldFile file;
        file.SetZev7Mode(true);
        ASSERT_TRUE(file.OpenMemory(damaged.data(), static_cast<int64_t>(damaged.size())));
        // The undamaged array is read first, which shows that damage in one array neither spoils
        // the other nor raises an error before the bad one is read.
        const std::string other = std::string(c.field) == "Packed" ? "Plain" : "Packed";
        int count = -1;
        ASSERT_TRUE(file.FieldReadBegin(other.c_str()));
        file.FieldReadArrayInt(count);
        EXPECT_EQ(count, 3000) << "the other array is whole";
        file.FieldReadEnd();
        EXPECT_FALSE(file.GetStatus().IsError());
        ASSERT_TRUE(file.FieldReadBegin(c.field));
        file.FieldReadArrayInt(count);
        // The count still holds 3000 from the good read, so 0 here proves that the failed read
        // resets it.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(file.GetStatus().GetCode(), ZevStatus::kInvalidFile);
        EXPECT_NE(std::string(file.GetStatus().GetErrorText()).find("File is corrupted"), std::string::npos);
    }
}

} // namespace
