#include "scene/core/zev_memory_field_file.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(file.FieldReadNamedInt("Index", -1), -1);
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
    }
    EXPECT_FALSE(file.FieldReadBegin("Curve"));
    ASSERT_TRUE(file.FieldReadBegin("After"));
    EXPECT_FALSE(file.FieldReadBlockBegin());
    EXPECT_EQ(file.FieldReadGetRemainingCount(), 1);
    EXPECT_EQ(file.FieldReadGetValueType(), 'D');
    EXPECT_EQ(file.FieldReadDouble(), 2.5);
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
    EXPECT_NE(floats, nullptr);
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
