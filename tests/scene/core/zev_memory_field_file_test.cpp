/*
 * Writes small field trees into memory, rewinds, and reads them back. Begin and end calls must
 * pair up and nest, and Rewind separates the writing from the reading. Reads that find no value,
 * or one of another type, are expected to give defaults or empty arrays. The remaining tests cover
 * comments, the reuse of storage after Reset and the conversion of reals to integers.
 */
#include "scene/core/zev_memory_field_file.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

TEST(ZevMemoryFieldFile, FieldsOfOneNameReadInTurnAndBlocksNest)
{
    ZevMemoryFieldFile file;
    for (int i = 0; i < 2; ++i) {
        file.FieldWriteBegin("Curve");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Index", i);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.FieldWriteNamedDouble("After", 2.5);
    file.Rewind();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(file.FieldReadBegin("Curve"));
        ASSERT_TRUE(file.FieldReadBlockBegin());
        EXPECT_EQ(file.FieldReadNamedInt("Index", -1), i);
        // The first read used up the only "Index" in this block, so a second one returns the
        // default.
        EXPECT_EQ(file.FieldReadNamedInt("Index", -1), -1);
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
    }
    // Both "Curve" fields have been taken by now. The failed search must not stop "After" from
    // being found next.
    EXPECT_FALSE(file.FieldReadBegin("Curve"));
    ASSERT_TRUE(file.FieldReadBegin("After"));
    EXPECT_FALSE(file.FieldReadBlockBegin());
    EXPECT_EQ(file.FieldReadGetRemainingCount(), 1);
    EXPECT_EQ(file.FieldReadGetValueType(), 'D');
    EXPECT_EQ(file.FieldReadDouble(), 2.5);
    // The single value has been read, so nothing remains; the type then reports 'S' and a
    // character read gives zero.
    EXPECT_EQ(file.FieldReadGetValueType(), 'S');
    EXPECT_EQ(file.FieldReadCharacter(), '\0');
}

TEST(ZevMemoryFieldFile, ArraysOfAnotherTypeReadEmpty)
{
    ZevMemoryFieldFile file;
    const int32_t ints[3] = {1, 2, 3};
    file.FieldWriteBegin("Data");
    file.FieldWriteArrayInt(3, ints);
    file.FieldWriteArrayInt(3, ints);
    file.FieldWriteEnd();
    file.Rewind();
    ASSERT_TRUE(file.FieldReadBegin("Data"));
    int count = -1;
    const float* floats = file.FieldReadArrayFloat(count);
    EXPECT_EQ(count, 0);
    // The pointer is valid even for an empty result, so a caller has to go by the count and not by
    // a null test.
    EXPECT_NE(floats, nullptr);
    // Both arrays hold the same numbers, so this passes whether the mismatched read skipped the
    // first one or left it in place.
    const int32_t* read = file.FieldReadArrayInt(count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(read[2], 3);
}

TEST(ZevMemoryFieldFile, CommentsOnlyInAscii)
{
    ZevMemoryFieldFile binary(true);
    binary.WriteComment("note");
    EXPECT_STREQ(binary.GetComments(), "");
    ZevMemoryFieldFile ascii(false);
    ascii.WriteComment("note");
    EXPECT_EQ(std::string(ascii.GetComments()), "; note\n");
}

namespace {

// A block with an array in it, then a named value after the block.
void WriteTree(ZevMemoryFieldFile& file, int base)
{
    // base changes the stored values but not the size of the tree, so a second tree can fit the
    // storage of the first and still be told apart.
    const int32_t ints[3] = {base, base + 1, base + 2};
    file.FieldWriteBegin("Object");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Data");
    file.FieldWriteArrayInt(3, ints);
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteNamedInt("After", base);
}

// Reads in the order WriteTree wrote. A failed ASSERT leaves only this helper, not the calling
// test.
void ExpectTree(ZevMemoryFieldFile& file, int base)
{
    ASSERT_TRUE(file.FieldReadBegin("Object"));
    ASSERT_TRUE(file.FieldReadBlockBegin());
    ASSERT_TRUE(file.FieldReadBegin("Data"));
    int count = 0;
    const int32_t* read = file.FieldReadArrayInt(count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(read[0], base);
    EXPECT_EQ(read[2], base + 2);
    file.FieldReadEnd();
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    // Only one "Object" may exist; one left over from before a Reset would be found here.
    EXPECT_FALSE(file.FieldReadBegin("Object"));
    EXPECT_EQ(file.FieldReadNamedInt("After", -1), base);
}

} // namespace

TEST(ZevMemoryFieldFile, ResetEmptiesTheTreeAndReusesItsStorage)
{
    CountingHooks hooks;
    {
        ZevMemoryFieldFile file(false);
        WriteTree(file, 10);
        file.WriteComment("note");
        file.Rewind();
        // Left part-read, inside a block and with an error, before the reset.
        ASSERT_TRUE(file.FieldReadBegin("Object"));
        ASSERT_TRUE(file.FieldReadBlockBegin());
        file.GetStatus().SetCode(ZevStatus::kUnknownError, "damaged");
        // Taken after the tree, the comment and the error have claimed their storage, so an equal
        // count later means that Reset kept it for reuse.
        const size_t allocations = hooks.Allocations();

        file.Reset();
        EXPECT_FALSE(file.GetStatus().IsError());
        EXPECT_STREQ(file.GetComments(), "");
        EXPECT_FALSE(file.FieldReadBegin("Object"));
        EXPECT_EQ(file.CountFields("After"), 0);

        WriteTree(file, 20);
        file.Rewind();
        ExpectTree(file, 20);
        // The same tree again fits the storage kept.
        EXPECT_EQ(hooks.Allocations(), allocations);
    }
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(ZevMemoryFieldFile, RealsReadAsIntegersAreClampedAndNaNGivesTheDefault)
{
    // Fractions are cut towards zero, so -2.9 gives -2. Converting a real outside the int32 range
    // is undefined in C++, so such values must be clamped first, and NaN has no nearest integer to
    // clamp to.
    const struct {
        double stored;
        int32_t expected;
    } cases[] = {
        {2.9, 2}, {-2.9, -2}, {2.5e93, INT32_MAX}, {-2.5e93, INT32_MIN}, {std::nan(""), -7},
    };
    for (const auto& c : cases) {
        ZevMemoryFieldFile file;
        file.FieldWriteNamedDouble("Value", c.stored);
        file.Rewind();
        EXPECT_EQ(file.FieldReadNamedInt("Value", -7), c.expected) << c.stored;
    }
}
