// Fields of a block grouped by name: one group per name whatever its case,
// groups in name order, instances in file order, and a block of many names
// parsed without an allocation per field.
#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "zev_field_file_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Names in file order with the value each field holds. Equal names differ
// in case and lie apart; the numbered ones come in falling order and are
// enough to need more than a row search.
std::vector<std::pair<std::string, int>> GroupFixture()
{
    std::vector<std::pair<std::string, int>> fields = {
        {"Beta", 1}, {"alpha", 2}, {"Gamma", 3}, {"beta", 4}, {"ALPHA", 5}, {"delta", 6}, {"BETA", 7}};
    for (int i = 59; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof(name), "N%02d", i);
        fields.emplace_back(name, 100 + i);
    }
    return fields;
}

TEST(ZevFieldFileGroups, NamesGroupWithoutCaseInNameOrderAndInstancesInFileOrder)
{
    ZevTestFileForm wide;
    wide.wide = true;
    wide.version = 7500;
    ZevTestFileForm ascii;
    ascii.binary = false;
    const struct {
        const char* name;
        ZevTestFileForm form;
    } cases[] = {{"binary", ZevTestFileForm()}, {"wide", wide}, {"ascii", ascii}};
    const auto fields = GroupFixture();
    ScratchFolder scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Sub("groups.zev");
        ASSERT_EQ(WriteZevTestFile(path, c.form,
                                   [&](ZevStreamFieldFile& file) {
                                       file.FieldWriteBegin("Block");
                                       file.FieldWriteBlockBegin();
                                       for (const auto& field : fields)
                                           file.FieldWriteNamedInt(field.first.c_str(), field.second);
                                       file.FieldWriteBlockEnd();
                                       file.FieldWriteEnd();
                                   }),
                  "");
        ZevStreamFieldFile file(c.form.wide);
        file.SetZev7Mode(true);
        ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
        ASSERT_TRUE(file.FieldReadBegin("Block"));
        ASSERT_TRUE(file.FieldReadBlockBegin());

        // alpha, Beta, delta, Gamma, N00..N59: each name as it first came.
        ASSERT_EQ(file.FieldGetCount(), 64);
        EXPECT_STREQ(file.FieldGetName(0), "alpha");
        EXPECT_STREQ(file.FieldGetName(1), "Beta");
        EXPECT_STREQ(file.FieldGetName(2), "delta");
        EXPECT_STREQ(file.FieldGetName(3), "Gamma");
        for (int i = 0; i < 60; ++i) {
            char name[16];
            std::snprintf(name, sizeof(name), "N%02d", i);
            EXPECT_STREQ(file.FieldGetName(4 + i), name);
        }
        EXPECT_STREQ(file.FieldGetName(64), "");

        EXPECT_EQ(file.FieldGetInstanceCount("bEtA"), 3);
        EXPECT_EQ(file.FieldGetInstanceCount("Alpha"), 2);
        EXPECT_EQ(file.FieldGetInstanceCount("gamma"), 1);
        EXPECT_EQ(file.FieldGetInstanceCount("Bet"), 0);
        EXPECT_EQ(file.FieldGetInstanceCount("Betas"), 0);
        EXPECT_EQ(file.FieldGetInstanceCount(""), 0);
        // Each read of a name takes its next instance, in file order.
        for (int expected : {1, 4, 7}) {
            ASSERT_TRUE(file.FieldReadBegin("BETA"));
            EXPECT_EQ(file.FieldReadInt(), expected);
            file.FieldReadEnd();
        }
        EXPECT_FALSE(file.FieldReadBegin("beta"));
        EXPECT_EQ(file.FieldReadNamedInt("n07", 0), 107);
        EXPECT_EQ(file.FieldReadNamedInt("N59", 0), 159);
        EXPECT_EQ(file.FieldReadNamedInt("N60", -1), -1);
        ASSERT_TRUE(file.FieldReadBeginInstance("alpha", 1));
        EXPECT_EQ(file.FieldReadInt(), 5);
        file.FieldReadEnd();
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
        EXPECT_FALSE(file.GetStatus().IsError()) << file.GetStatus().GetErrorText();
    }
}

TEST(ZevFieldFileGroups, ManyFieldsOfABlockShareFewAllocations)
{
    constexpr int kFields = 4000;
    ScratchFolder scratch;
    const std::string path = scratch.Sub("many.zev");
    ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(),
                               [&](ZevStreamFieldFile& file) {
                                   file.FieldWriteBegin("Block");
                                   file.FieldWriteBlockBegin();
                                   for (int i = 0; i < kFields; ++i) {
                                       // Every other name its own, the rest repeating one.
                                       const std::string name = i % 2 ? "Field" + std::to_string(i) : "Same";
                                       file.FieldWriteNamedInt(name.c_str(), i);
                                   }
                                   file.FieldWriteBlockEnd();
                                   file.FieldWriteEnd();
                               }),
              "");
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
    ASSERT_TRUE(file.FieldReadBegin("Block"));
    bool entered = false;
    int allocations = 0;
    {
        const ZevTestAllocationCount counting;
        entered = file.FieldReadBlockBegin();
        allocations = counting.Count();
    }
    ASSERT_TRUE(entered);
    EXPECT_EQ(file.FieldGetCount(), kFields / 2 + 1);
    EXPECT_EQ(file.FieldGetInstanceCount("same"), kFields / 2);
    EXPECT_EQ(file.FieldReadNamedInt("Field3999", 0), 3999);
    // Memory for names, groups and fields comes in blocks that double; the
    // one array of a name met 2000 times grows by doubling too.
    EXPECT_LT(allocations, 64);
}

// A reader entering block after block of one level: the list of the last
// one serves the next with its memory (pool, group array, and the block
// buffer where the parent is too big to be read whole), so the walk takes
// a handful of allocations, not several per block. Blocks of growing and
// shrinking size read back whole through that reuse.
TEST(ZevFieldFileGroups, SiblingBlocksReuseTheMemoryOfTheLastOne)
{
    constexpr int kBlocks = 2000;
    const struct {
        const char* name;
        int padding; // ints in front: past the size read whole, children read their own bytes
    } cases[] = {{"inside the parent's buffer", 0}, {"own buffers", 1200 * 1000}};
    ScratchFolder scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Sub("siblings.zev");
        const std::vector<int32_t> padding(static_cast<size_t>(c.padding), 5);
        ASSERT_EQ(WriteZevTestFile(path, ZevTestFileForm(),
                                   [&](ZevStreamFieldFile& file) {
                                       file.FieldWriteBegin("Objects");
                                       file.FieldWriteBlockBegin();
                                       if (c.padding > 0) {
                                           file.FieldWriteBegin("Padding");
                                           file.FieldWriteArrayInt(c.padding, padding.data());
                                           file.FieldWriteEnd();
                                       }
                                       for (int i = 0; i < kBlocks; ++i) {
                                           file.FieldWriteBegin("Model");
                                           file.FieldWriteInt(i);
                                           file.FieldWriteBlockBegin();
                                           for (int k = 0; k <= (i * 7) % 9; ++k)
                                               file.FieldWriteNamedString(("Name" + std::to_string(k)).c_str(),
                                                                          ("m" + std::to_string(i + k)).c_str());
                                           file.FieldWriteBegin("Inner");
                                           file.FieldWriteBlockBegin();
                                           file.FieldWriteNamedInt("Value", i * 2);
                                           file.FieldWriteBlockEnd();
                                           file.FieldWriteEnd();
                                           file.FieldWriteBlockEnd();
                                           file.FieldWriteEnd();
                                       }
                                       file.FieldWriteBlockEnd();
                                       file.FieldWriteEnd();
                                   }),
                  "");
        ZevStreamFieldFile file;
        file.SetZev7Mode(true);
        ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
        ASSERT_TRUE(file.FieldReadBegin("Objects"));
        ASSERT_TRUE(file.FieldReadBlockBegin());
        ASSERT_EQ(file.FieldGetInstanceCount("Model"), kBlocks);
        // The first block of each depth takes its memory before counting.
        ASSERT_TRUE(file.FieldReadBegin("Model"));
        ASSERT_TRUE(file.FieldReadBlockBegin());
        ASSERT_TRUE(file.FieldReadBegin("Inner"));
        ASSERT_TRUE(file.FieldReadBlockBegin());
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
        int wrong = 0;
        auto counting = std::make_unique<ZevTestAllocationCount>();
        for (int i = 1; i < kBlocks; ++i) {
            if (!file.FieldReadBegin("Model") || file.FieldReadInt() != i || !file.FieldReadBlockBegin()) {
                ++wrong;
                break;
            }
            const int names = (i * 7) % 9 + 1;
            if (file.FieldGetCount() != names + 1)
                ++wrong;
            for (int k = 0; k < names; ++k) {
                const std::string expected = "m" + std::to_string(i + k);
                if (file.FieldReadNamedString(("Name" + std::to_string(k)).c_str(), "") != expected)
                    ++wrong;
            }
            if (!file.FieldReadBegin("Inner") || !file.FieldReadBlockBegin()) {
                ++wrong;
                break;
            }
            if (file.FieldReadNamedInt("Value", -1) != i * 2)
                ++wrong;
            file.FieldReadBlockEnd();
            file.FieldReadEnd();
            file.FieldReadBlockEnd();
            file.FieldReadEnd();
        }
        const int allocations = counting->Count();
        counting.reset();
        EXPECT_EQ(wrong, 0);
        // A block bigger than any before it may take more once.
        EXPECT_LT(allocations, 64);
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
        EXPECT_FALSE(file.GetStatus().IsError()) << file.GetStatus().GetErrorText();
    }
}

} // namespace
