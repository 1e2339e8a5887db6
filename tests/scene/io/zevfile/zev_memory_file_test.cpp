/*
 * Checks a file that lives in a block of memory supplied by the caller: seeking, reading, growing
 * on writes and formatted text. Growth may replace the block, so the tests ask the file for its
 * current address before they use or free it. Closing does not free the block, which is why each
 * test that allocates one closes the file first and then releases the memory itself.
 */
#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_memory_file.h"

#include "tests/scene/core/failing_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A block of 100 bytes from the toolkit's allocator, 0..99.
class MemoryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = static_cast<unsigned char*>(ZevMalloc(100));
        // Each byte holds its own index, so a value read back also tells which position it came
        // from.
        for (int i = 0; i < 100; ++i)
            block[i] = static_cast<unsigned char>(i);
        ASSERT_TRUE(file.OpenMemory(block, 100));
    }
    void TearDown() override
    {
        // Has to come before Close, which makes the file let go of the block. If the file reports
        // none, the block from SetUp is freed instead.
        void* current = nullptr;
        file.GetMemoryBuffer(&current);
        file.Close();
        ZevFree(current ? current : block);
    }

    unsigned char* block = nullptr;
    MemoryFile file;
};

TEST_F(MemoryFileTest, OpensOnlyOnMemoryAsReadAndWrite)
{
    EXPECT_EQ(file.GetFileMode(), ZevFile::eWriteRead);
    EXPECT_TRUE(file.IsOpen());
    MemoryFile other;
    EXPECT_FALSE(other.OpenMemory(nullptr, 10));
    // The block is valid here, so the refusal is due to the negative size alone.
    EXPECT_FALSE(other.OpenMemory(block, -1));
    EXPECT_FALSE(other.Open("/tmp/anything", ZevFile::eRead));
    EXPECT_FALSE(other.OpenStream(nullptr, nullptr));
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.Tell(), 0);
    EXPECT_FALSE(other.Truncate(0));
}

TEST_F(MemoryFileTest, HasNoErrorsToReportOrClear)
{
    EXPECT_EQ(file.GetError(), 0);
    file.ClearError();
    EXPECT_EQ(file.GetError(), 0);
}

TEST_F(MemoryFileTest, SeeksStayWithinTheBytes)
{
    // The rows share one file and run in order, since origin 1 counts from where the row before
    // ended: 40 - 10 gives 30, and 95 + 200 would be 295 but stops at 100. Origins 0 and 2 count
    // from the start and the end.
    const struct {
        int64_t offset;
        int origin;
        int64_t expected;
    } cases[] = {
        {10, 2, 100},  // past the end from the end
        {-1, 0, 100},  // before the start, compared unsigned
        {40, 0, 40},   {-10, 1, 30}, {-5, 2, 95}, {200, 1, 100}, {7, 9, 100},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(file.Seek(c.offset, c.origin));
        EXPECT_EQ(file.Tell(), c.expected) << c.offset << " from " << c.origin;
    }
}

TEST_F(MemoryFileTest, WritingPastTheEndGrowsTheBlockExactly)
{
    file.Seek(95, 0);
    const char ten[] = "0123456789";
    // Five bytes overwrite 95 to 99 and five go past the end, giving a size of 95 + 10 = 105 with
    // no spare room counted.
    EXPECT_EQ(file.Write(ten, 10), 10u);
    EXPECT_EQ(file.GetSize(), 105);
    EXPECT_EQ(file.Tell(), 105);
    EXPECT_TRUE(file.EndOfFile());
    void* grown = nullptr;
    file.GetMemoryBuffer(&grown);
    ASSERT_NE(grown, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(grown);
    // The last byte before the write keeps its value, so growing preserved the old contents.
    EXPECT_EQ(bytes[94], 94);
    EXPECT_EQ(std::memcmp(bytes + 95, ten, 10), 0);
}

TEST_F(MemoryFileTest, AFailedGrowthChangesNothing)
{
    file.Seek(98, 0);
    {
        // Allocations are refused only within this scope, so the checks after it run with the
        // normal allocator.
        FailingHooks refuse(0);
        // Needs 98 + 4 = 102 bytes. Two would still fit, but the write is all or nothing.
        EXPECT_EQ(file.Write("abcd", 4), 0u);
        EXPECT_GE(refuse.Refused(), 1);
    }
    EXPECT_EQ(file.GetSize(), 100);
    EXPECT_EQ(file.Tell(), 98);
    void* current = nullptr;
    file.GetMemoryBuffer(&current);
    EXPECT_EQ(current, block);
    EXPECT_EQ(block[98], 98);
    // A size no block can have is refused the same way.
    EXPECT_EQ(file.Write("x", UINT64_MAX), 0u);
    EXPECT_EQ(file.GetSize(), 100);
}

TEST(MemoryFileGrowth, ManySmallWritesKeepEveryByte)
{
    MemoryFile file;
    ASSERT_TRUE(file.OpenMemory(ZevMalloc(1), 0));
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 36, so empty writes are covered as well, and the changing letter
        // shows up pieces that are lost or swapped.
        const std::string piece(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26));
        ASSERT_EQ(file.Write(piece.data(), piece.size()), piece.size());
        expected += piece;
    }
    EXPECT_EQ(file.GetSize(), static_cast<int64_t>(expected.size()));
    file.Seek(0, 0);
    // Ten bytes more than were written, so the count returned shows that the read stops at the end
    // of the data.
    std::string back(expected.size() + 10, '\0');
    EXPECT_EQ(file.Read(back.data(), back.size()), expected.size());
    back.resize(expected.size());
    EXPECT_EQ(back, expected);
    void* block = nullptr;
    file.GetMemoryBuffer(&block);
    file.Close();
    ZevFree(block);
}

TEST_F(MemoryFileTest, ReadsStopAtTheEnd)
{
    unsigned char out[20];
    file.Seek(90, 0);
    // Only 10 of the 20 bytes asked for remain after position 90; a short read returns what there
    // is.
    EXPECT_EQ(file.Read(out, 20), 10u);
    EXPECT_EQ(out[0], 90);
    EXPECT_EQ(out[9], 99);
    EXPECT_EQ(file.Read(out, 20), 0u);
    EXPECT_EQ(file.Read(nullptr, 5), 0u);
}

TEST(MemoryFileText, ReadStringStopsAtALineFeedOrBeforeASpace)
{
    char text[] = "ab cd\nef";
    MemoryFile file;
    ASSERT_TRUE(file.OpenMemory(text, 8));
    char line[16];
    ASSERT_NE(file.ReadString(line, sizeof(line), true), nullptr);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(file.Tell(), 2) << "the space is left unread";
    // Still standing on the space, the call returns an empty string, not null, and does not move.
    // A caller reading word by word has to step over the space itself or it would loop for ever.
    ASSERT_NE(file.ReadString(line, sizeof(line), true), nullptr);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(file.Tell(), 2);
    // With the flag off, spaces are ordinary characters, and the line feed is kept in the result.
    ASSERT_NE(file.ReadString(line, sizeof(line), false), nullptr);
    EXPECT_STREQ(line, " cd\n");
    // A capacity of 2 leaves room for one character and the terminator, so the rest of the line
    // waits for the next call.
    ASSERT_NE(file.ReadString(line, 2, false), nullptr);
    EXPECT_STREQ(line, "e") << "at most capacity - 1 characters";
    ASSERT_NE(file.ReadString(line, sizeof(line), false), nullptr);
    EXPECT_STREQ(line, "f");
    EXPECT_EQ(file.ReadString(line, sizeof(line), false), nullptr) << "nothing left";
    file.Seek(0, 0);
    EXPECT_EQ(file.ReadString(line, 1, false), nullptr) << "no room for a character";
}

TEST(MemoryFileText, PrintWritesTheTextThroughWrite)
{
    void* block = ZevMalloc(1);
    MemoryFile file;
    ASSERT_TRUE(file.OpenMemory(block, 0));
    EXPECT_TRUE(file.Print("%s=%d;", "count", 42));
    EXPECT_EQ(file.GetSize(), 9);
    const std::string tooLong(20000, 'x');
    EXPECT_FALSE(file.Print("%s", tooLong.c_str())) << "a text beyond 16383 characters is not written cut";
    // Still the 9 characters of "count=42;", so the refused text left nothing behind.
    EXPECT_EQ(file.GetSize(), 9);
    void* current = nullptr;
    // Fetched before Close, because the file may have moved the block while growing, and this is
    // the address to free.
    file.GetMemoryBuffer(&current);
    EXPECT_EQ(std::string(static_cast<char*>(current), 9), "count=42;");
    file.Close();
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_FALSE(file.Print("x"));
    ZevFree(current);
}

} // namespace
