/*
 * Checks the property value record, which keeps one value of a fixed type and converts whenever it
 * is read or written as another type. Create and Clone return records that end through Destroy or
 * through the last DecRef, while a record supplied by the caller is paired with Construct and
 * Destruct.
 */
#include "scene/core/zev_property_value.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

namespace {

TEST(ZevPropertyValueTest, CreateCopiesTheInitialValueAndConvertsOnTheWayOut)
{
    const double initial = 2.75;
    ZevPropertyValue* value = ZevPropertyValue::Create(&initial, eZevTypeDouble);
    // A new record starts with no references, so it can be passed straight to Destroy without a
    // DecRef first.
    EXPECT_EQ(value->GetRefCount(), 0);
    EXPECT_EQ(value->GetType(), eZevTypeDouble);
    EXPECT_EQ(value->GetSizeOf(), sizeof(double));
    EXPECT_EQ(value->GetComponentCount(), 1);
    double asDouble = 0;
    int asInt = 0;
    ASSERT_TRUE(value->Get(&asDouble, eZevTypeDouble));
    ASSERT_TRUE(value->Get(&asInt, eZevTypeInteger));
    EXPECT_EQ(asDouble, 2.75);
    // Reading as an integer drops the fraction: 2.75 becomes 2, not 3.
    EXPECT_EQ(asInt, 2);

    const ZevString text("7.5");
    // Writing a string does not change the stored type; the text is parsed into the existing
    // double.
    ASSERT_TRUE(value->Set(&text, eZevTypeString));
    ASSERT_TRUE(value->Get(&asDouble, eZevTypeDouble));
    EXPECT_EQ(asDouble, 7.5);
    ZevPropertyValue::Destroy(value);
}

TEST(ZevPropertyValueTest, CloneIsIndependent)
{
    const ZevString initial("first");
    ZevPropertyValue* original = ZevPropertyValue::Create(&initial, eZevTypeString);
    ZevPropertyValue* clone = original->Clone();
    const ZevString changed("second");
    ASSERT_TRUE(clone->Set(&changed, eZevTypeString));
    ZevString read;
    ASSERT_TRUE(original->Get(&read, eZevTypeString));
    EXPECT_EQ(read, "first");
    ASSERT_TRUE(clone->Get(&read, eZevTypeString));
    EXPECT_EQ(read, "second");
    ZevPropertyValue::Destroy(original);
    ZevPropertyValue::Destroy(clone);
}

TEST(ZevPropertyValueTest, TypesWithoutStorageRefuseGetAndSet)
{
    ZevPropertyValue* value = ZevPropertyValue::Create(nullptr, eZevTypeUndefined);
    int number = 3;
    EXPECT_EQ(value->GetStorage(), nullptr);
    EXPECT_FALSE(value->Set(&number, eZevTypeInteger));
    EXPECT_FALSE(value->Get(&number, eZevTypeInteger));
    ZevPropertyValue::Destroy(value);
    // Destroying null is allowed and does nothing.
    ZevPropertyValue::Destroy(nullptr);
}

TEST(ZevPropertyValueTest, ReferenceStorageIgnoresTheInitialValue)
{
    // Any non-null address would do; its own is at hand. Storage that copied it would not read
    // back as null.
    void* pointer = &pointer;
    ZevPropertyValue* value = ZevPropertyValue::Create(&pointer, eZevTypeReference);
    ASSERT_NE(value->GetStorage(), nullptr);
    EXPECT_EQ(*static_cast<void* const*>(value->GetStorage()), nullptr);
    ZevPropertyValue* clone = value->Clone();
    EXPECT_EQ(*static_cast<void* const*>(clone->GetStorage()), nullptr);
    ZevPropertyValue::Destroy(clone);
    ZevPropertyValue::Destroy(value);
}

TEST(ZevPropertyValueTest, LastReleaseFreesEverything)
{
    CountingHooks hooks;
    const ZevString initial("a text long enough to need its own block");
    // Taken after the string is built, so that its own block belongs to the baseline.
    const size_t before = hooks.LiveBlocks();
    ZevPropertyValue* value = ZevPropertyValue::Create(&initial, eZevTypeString);
    value->IncRef();
    value->IncRef();
    value->DecRef();
    EXPECT_EQ(value->GetRefCount(), 1);
    EXPECT_GT(hooks.LiveBlocks(), before);
    // The count went 1, 2, 1 and now reaches 0, which frees the record, so value must not be used
    // after this line.
    value->DecRef();
    EXPECT_EQ(hooks.LiveBlocks(), before);
}

TEST(ZevPropertyValueTest, CallerOwnedRecordReleasesOnlyItsStorage)
{
    CountingHooks hooks;
    ZevPropertyValue record;
    const int initial = 42;
    ZevPropertyValue::Construct(record, &initial, eZevTypeInteger);
    int read = 0;
    ASSERT_TRUE(record.Get(&read, eZevTypeInteger));
    EXPECT_EQ(read, 42);
    // The single block is the integer's storage; the record itself lives on the stack.
    EXPECT_EQ(hooks.LiveBlocks(), 1u);
    record.Destruct();
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

}  // namespace
