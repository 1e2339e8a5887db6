/*
 * Checks that big blocks from the default allocator may be backed by huge pages, and that growing
 * a block into that size keeps its bytes. The answer comes from the kernel: the helpers read its
 * huge-page mode and the smaps entry of the mapping that holds a given address. Where the system
 * does not use advice or does not report eligibility, that part is left out instead of failing.
 */
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_large_block_advice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// 2 << 20 is 2 MiB; the rounding below relies on this being a power of two.
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

// The kernel takes huge-page advice only in its "madvise" mode ("always"
// needs none, "never" ignores it).
bool HugePagesOnAdvice()
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(mode, text);
    // The kernel puts the active mode in brackets, as in "always [madvise] never". If the file
    // cannot be read, text stays empty and the answer is false.
    return text.find("[madvise]") != std::string::npos;
}

// The "THPeligible" value of the mapping holding address: 1 when faults in
// it may take huge pages, 0 when not, -1 when the system does not say.
int HugePageEligible(const void* address)
{
    std::ifstream maps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        unsigned long long begin = 0;
        unsigned long long end = 0;
        char dash = 0;
        std::istringstream head(line);
        // A mapping starts with a line such as "1000-2000 rw-p 0 08:01 5", where a space comes
        // before the first colon. In a field line such as "Size: 4 kB" the colon comes first.
        if (head >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
            inside = begin <= at && at < end;
            continue;
        }
        // "THPeligible:" is 12 characters long, and stoi skips the blanks that follow it.
        if (inside && line.rfind("THPeligible:", 0) == 0)
            return std::stoi(line.substr(12));
    }
    return -1;
}

// Rounds up to a 2 MiB boundary: 0x201000 + 0x1FFFFF is 0x400FFF, and the mask leaves 0x400000. An
// aligned address stays as it is.
void* FirstWholeHugePage(void* block)
{
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1));
}

TEST(ZevLargeBlockAdvice, LargeDefaultBlocksMayTakeHugePages)
{
    if (!HugePagesOnAdvice())
        GTEST_SKIP() << "huge pages are not given on advice here";
    // 16 MiB contains a whole aligned huge page wherever the block starts.
    const size_t size = size_t(16) << 20;
    void* block = ZevMallocDefault(size);
    ASSERT_NE(block, nullptr);
    if (HugePageEligible(FirstWholeHugePage(block)) < 0) {
        // GTEST_SKIP returns from the test, so the block has to be freed first.
        ZevFreeDefault(block);
        GTEST_SKIP() << "the system does not report huge-page eligibility";
    }
    EXPECT_EQ(HugePageEligible(FirstWholeHugePage(block)), 1);
    ZevFreeDefault(block);
}

TEST(ZevLargeBlockAdvice, BlocksGrownPastTheThresholdKeepTheirBytesAndMayTakeHugePages)
{
    const size_t small = 64 << 10;
    // Growing from null serves as the first allocation.
    auto* block = static_cast<unsigned char*>(ZevReallocDefault(nullptr, small));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < small; ++i)
        block[i] = static_cast<unsigned char>(i * 7);
    const size_t large = 3 * kZevLargeBlockBytes;
    block = static_cast<unsigned char*>(ZevReallocDefault(block, large));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < small; ++i)
        ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7)) << i;
    std::memset(block + small, 1, large - small);
    // A condition and not a skip, since the byte checks above count on any system.
    if (HugePagesOnAdvice() && HugePageEligible(FirstWholeHugePage(block)) >= 0) {
        EXPECT_EQ(HugePageEligible(FirstWholeHugePage(block)), 1);
    }
    ZevFreeDefault(block);
}

} // namespace
