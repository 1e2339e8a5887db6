/*
 * Checks the replaceable allocation handlers and the helpers built on them: string duplication and
 * an owning pointer. The handlers are shared by the whole process, so the tests that swap them in
 * this process save the old ones and put them back at the end. Other tests use CountingHooks to
 * see block sizes, frees and leaks, and the death tests cover an allocation that fails.
 */
#include "scene/core/zev_alloc.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int gMallocCalls = 0;
void* MallocSpy(size_t size)
{
    // Counts the call before passing it on, so a test can tell whether ZevMalloc went through the
    // installed handler.
    ++gMallocCalls;
    return std::malloc(size);
}

void* NullMalloc(size_t) { return nullptr; }
void* NullRealloc(void*, size_t) { return nullptr; }

TEST(ZevAllocTest, HandlersAreStoredReturnedAndDefaultsAreTheCLibrary)
{
    const ZevMallocHandler saved = ZevGetMallocHandler();
    EXPECT_EQ(ZevGetDefaultMallocHandler(), saved);

    gMallocCalls = 0;
    ZevSetMallocHandler(MallocSpy);
    EXPECT_EQ(ZevGetMallocHandler(), &MallocSpy);
    void* block = ZevMalloc(32);
    EXPECT_EQ(gMallocCalls, 1);
    ZevFree(block);

    // A null slot falls back to the C library, bypassing any handler.
    ZevSetMallocHandler(nullptr);
    EXPECT_EQ(ZevGetMallocHandler(), nullptr);
    block = ZevMalloc(32);
    EXPECT_NE(block, nullptr);
    // Still 1: the second block did not pass through MallocSpy.
    EXPECT_EQ(gMallocCalls, 1);
    ZevFree(block);

    ZevSetMallocHandler(saved);
}

TEST(ZevAllocTest, NullSlotsForEveryOperationStillWork)
{
    const ZevCallocHandler calloc = ZevGetCallocHandler();
    const ZevReallocHandler realloc = ZevGetReallocHandler();
    const ZevFreeHandler free = ZevGetFreeHandler();
    ZevSetCallocHandler(nullptr);
    ZevSetReallocHandler(nullptr);
    ZevSetFreeHandler(nullptr);

    auto* zeroed = static_cast<unsigned char*>(ZevCalloc(8, 4));
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(zeroed[i], 0) << i;
    // With a null block ZevRealloc acts as an allocation. The four bytes copied next are "abc" and
    // its terminator, and they must survive the growth to 4000.
    auto* grown = static_cast<char*>(ZevRealloc(nullptr, 4));
    std::memcpy(grown, "abc", 4);
    grown = static_cast<char*>(ZevRealloc(grown, 4000));
    EXPECT_STREQ(grown, "abc");
    ZevFree(grown);
    ZevFree(zeroed);
    ZevFree(nullptr);

    ZevSetCallocHandler(calloc);
    ZevSetReallocHandler(realloc);
    ZevSetFreeHandler(free);
}

TEST(ZevAllocTest, StrDupCopiesIntoAnExactBlock)
{
    CountingHooks hooks;
    EXPECT_EQ(ZevStrDup(nullptr), nullptr);

    char* empty = ZevStrDup("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    // One byte for the terminator: an empty string still gets its own block, unlike a null one.
    EXPECT_EQ(hooks.SizeOf(empty), 1u);

    const char text[] = "hello";
    char* copy = ZevStrDup(text);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    EXPECT_EQ(hooks.SizeOf(copy), 6u);

    ZevFree(empty);
    ZevFree(copy);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(ZevAllocTest, WideStrDupSizesTheBlockInTwoByteUnits)
{
    CountingHooks hooks;
    EXPECT_EQ(ZevWideStrDup(nullptr), nullptr);

    // Each of the three characters takes one UTF-16 unit, so the block is (3 + 1) * 2 = 8 bytes.
    const char16_t text[] = u"a\u00e9\u20ac";
    char16_t* copy = ZevWideStrDup(text);
    EXPECT_EQ(std::u16string(copy), std::u16string(text));
    EXPECT_EQ(hooks.SizeOf(copy), 8u);  // three units and the terminator
    ZevFree(copy);
}

TEST(ZevAllocTest, ScopedFreePointerReleasesOnEveryExit)
{
    CountingHooks hooks;
    {
        ZevScopedFreePointer holder(ZevMalloc(10));
        EXPECT_TRUE(holder);
        holder.Reset(ZevMalloc(20));  // the first block goes back here
        EXPECT_EQ(hooks.Frees(), 1u);
    }
    EXPECT_EQ(hooks.Frees(), 2u);

    void* kept = nullptr;
    {
        ZevScopedFreePointer holder(ZevMalloc(5));
        // Release hands ownership to the caller: the holder's destructor frees nothing, and the
        // block must be given to ZevFree by hand.
        kept = holder.Release();
        EXPECT_FALSE(holder);
    }
    EXPECT_EQ(hooks.SizeOf(kept), 5u);
    ZevFree(kept);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(ZevAllocDeathTest, ExhaustedMemoryEndsTheProcessWithAMessage)
{
    // This style runs the binary again for each death test. The handlers are replaced in the child
    // process, so the parent has nothing to restore.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ZevSetMallocHandler(NullMalloc);
            ZevMalloc(64);
        },
        "out of memory");
    EXPECT_DEATH(
        {
            ZevSetReallocHandler(NullRealloc);
            ZevRealloc(nullptr, 64);
        },
        "out of memory");
}

}  // namespace
