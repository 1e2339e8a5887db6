#include "scene/core/zev_symbol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

namespace {

// The table is process-wide; each test leaves it as it found it.
class ZevNameSymbolTableTest : public ::testing::Test {
protected:
    void TearDown() override { ZevNameSymbolTable::Destroy(); }
};

TEST_F(ZevNameSymbolTableTest, InternReturnsOneEntryPerName)
{
    ZevNameSymbolTable::Destroy();
    EXPECT_TRUE(ZevNameSymbolTable::Intern("Lcl Translation").IsNull()); // no table yet

    ZevNameSymbolTable::Create();
    const ZevNameSymbolRef first = ZevNameSymbolTable::Intern("Lcl Translation");
    const ZevNameSymbolRef again = ZevNameSymbolTable::Intern("Lcl Translation");
    const ZevNameSymbolRef other = ZevNameSymbolTable::Intern("Lcl Rotation");
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_STREQ(first.GetText(), "Lcl Translation");
    EXPECT_EQ(ZevNameSymbolTable::GetCount(), 2);

    EXPECT_TRUE(ZevNameSymbolTable::Intern(nullptr).IsNull());
    EXPECT_EQ(ZevNameSymbolTable::InternOrNull(nullptr), ZevNameSymbolTable::Intern(""));

    ZevNameSymbolTable::Create(); // a second creation keeps the entries
    EXPECT_EQ(ZevNameSymbolTable::Intern("Lcl Rotation"), other);

    ZevNameSymbolRef held = first;
    held.Release();
    EXPECT_TRUE(held.IsNull());
    EXPECT_STREQ(held.GetText(), "");

    ZevNameSymbolTable::Destroy();
    EXPECT_FALSE(ZevNameSymbolTable::Exists());
    EXPECT_TRUE(ZevNameSymbolTable::Intern("Lcl Rotation").IsNull());
}

// Names come back through a few reused buffers and through literals, the
// table torn down and made again between them: each answer is the one
// entry of its text, as a table with no memory of earlier pointers gives.
TEST_F(ZevNameSymbolTableTest, InternAnswersByTextWhateverPointerHeldItBefore)
{
    static const char* const kLiterals[] = {"", "Visibility", "Lcl Rotation", "Lcl Scaling", "Color"};
    for (unsigned seed = 0; seed < 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        ZevNameSymbolTable::Destroy();
        ZevNameSymbolTable::Create();
        std::map<std::string, ZevNameSymbolRef> entries;
        char buffers[3][24];
        // More names than the memo has room for, so they share its places.
        for (int step = 0; step < 6000; ++step) {
            SCOPED_TRACE(step);
            if (random() % 1997 == 0) {
                ZevNameSymbolTable::Destroy();
                ZevNameSymbolTable::Create();
                entries.clear();
            }
            const char* text = nullptr;
            if (random() % 3 == 0) {
                text = kLiterals[random() % (sizeof kLiterals / sizeof kLiterals[0])];
            } else {
                char* buffer = buffers[random() % 3];
                std::snprintf(buffer, sizeof buffers[0], "Name%u", static_cast<unsigned>(random() % 3000));
                text = buffer;
            }
            const ZevNameSymbolRef entry = random() % 2 ? ZevNameSymbolTable::Intern(text)
                                                        : ZevNameSymbolTable::InternOrNull(text);
            ASSERT_FALSE(entry.IsNull());
            EXPECT_STREQ(entry.GetText(), text);
            const auto known = entries.find(text);
            if (known == entries.end())
                entries.emplace(text, entry);
            else
                EXPECT_EQ(entry, known->second);
            EXPECT_EQ(ZevNameSymbolTable::GetCount(), static_cast<int>(entries.size()));
        }
    }
}

// Runs in a process of its own so that the numbering is fresh.
TEST(ZevSymbolIdDeathTest, IdsCountFromOnePerNameAndRealm)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const ZevSymbolId first("map1", "UVMapName");
            const ZevSymbolId same("map1", "UVMapName");
            const ZevSymbolId otherRealm("map1", "Other");
            const ZevSymbolId otherName("map2", "UVMapName");
            const bool ok = first.GetId() == 1 && same == first && otherRealm.GetId() == 2 &&
                            otherName.GetId() == 3 && otherRealm != first;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
