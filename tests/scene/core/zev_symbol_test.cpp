#include "scene/core/zev_symbol.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
