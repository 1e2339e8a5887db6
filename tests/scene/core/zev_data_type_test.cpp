/*
 * Tests data type objects and the lookups that depend on the built-in entries, without calling the
 * registry's own registration. One fixture fills the global entries from the static name and value
 * type tables and destroys them after each test. The last two tests use the plain base fixture,
 * where those entries are empty, to cover the unregistered state and the sharing of a table
 * between copies.
 */
#include "scene/core/zev_data_type.h"

#include "scene/core/zev_property_types.h"

#include "property_test_scope.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using B = ZevBuiltInDataType;

// Registers every built-in the way the manager does, and empties them again.
class RegisteredDataTypes : public PropertyTestScope {
protected:
    void SetUp() override
    {
        PropertyTestScope::SetUp();
        for (int i = 0; i < static_cast<int>(B::Count); ++i) {
            const auto which = static_cast<B>(i);
            // The function returns a reference to the global entry, so this assignment changes
            // what all later lookups see.
            ZevGetBuiltInDataType(which) =
                ZevDataType(ZevGetBuiltInDataTypeName(which), ZevGetBuiltInDataTypeValueType(which));
        }
    }
    void TearDown() override
    {
        // The entries outlive the fixture, so each one is destroyed here. Otherwise the tests that
        // expect nothing registered would find types left over.
        for (int i = 0; i < static_cast<int>(B::Count); ++i)
            ZevGetBuiltInDataType(static_cast<B>(i)).Destroy();
        PropertyTestScope::TearDown();
    }
};

// Many built-ins share a value type, yet each code leads to one fixed type: 14 gives Vector, not
// Lcl Translation. Both 17 and -17 give Enum, even though stringlist is the entry registered with
// -17.
TEST_F(RegisteredDataTypes, ValueTypesMapToTheirGlobalDataType)
{
    struct Case {
        int valueType;
        const char* name;
    };
    const Case cases[] = {
        {1, "Byte"},     {2, "UByte"},     {3, "Short"},  {4, "UShort"},   {5, "UInteger"},  {6, "LongLong"},
        {7, "ULongLong"}, {8, "HalfFloat"}, {9, "Bool"},   {10, "Integer"}, {11, "Float"},    {12, "Number"},
        {13, "Vector2"}, {14, "Vector"},   {15, "Vector4"}, {16, "Matrix"}, {17, "Enum"},     {-17, "Enum"},
        {18, "KString"}, {19, "Time"},     {20, "Reference"}, {21, "Blob"}, {22, "Distance"}, {23, "DateTime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueType);
        const ZevDataType& type = ZevGetDataTypeFromValueType(c.valueType);
        EXPECT_TRUE(type.IsValid());
        EXPECT_STREQ(type.GetName(), c.name);
    }
    // Codes outside the mapping give the shared undefined object. That includes 0, although the
    // built-in "event" carries value type 0.
    for (int code : {0, 24, -1, 1000}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(ZevGetDataTypeFromValueType(code).IsValid());
        EXPECT_EQ(&ZevGetDataTypeFromValueType(code), &ZevGetUndefinedDataType());
    }
    EXPECT_EQ(ZevGetDataTypeFromValueType(17).GetType(), eZevTypeEnum);
    EXPECT_EQ(ZevGetBuiltInDataType(B::KString), ZevGetDataTypeFromValueType(18));
}

TEST_F(RegisteredDataTypes, BuiltInTableFollowsTheRegistryOrder)
{
    struct Case {
        B which;
        const char* name;
        int valueType;
    };
    const Case cases[] = {
        {B::Byte, "Byte", 1},           {B::StringList, "stringlist", -17},
        {B::KString, "KString", 18},    {B::Event, "event", 0},
        {B::LclTranslation, "Lcl Translation", 14}, {B::VisibilityInheritance, "Visibility Inheritance", 9},
        {B::Dader, "Dader", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two checks read the static tables, the next two the live entry filled from
        // them.
        EXPECT_STREQ(ZevGetBuiltInDataTypeName(c.which), c.name);
        EXPECT_EQ(ZevGetBuiltInDataTypeValueType(c.which), c.valueType);
        EXPECT_STREQ(ZevGetBuiltInDataType(c.which).GetName(), c.name);
        EXPECT_EQ(ZevGetBuiltInDataType(c.which).GetType(), c.valueType);
    }
    EXPECT_EQ(static_cast<int>(B::KString), 21);
    EXPECT_EQ(static_cast<int>(B::Count), 112);
    // Count is one past the last id and is still accepted, giving an empty name and an invalid
    // type.
    EXPECT_STREQ(ZevGetBuiltInDataTypeName(B::Count), "");
    EXPECT_FALSE(ZevGetBuiltInDataType(B::Count).IsValid());
}

// A type found in the legacy table by identity gets its own name; otherwise the first entry with
// an equal value type decides. Vector and Lcl Translation both have type 14, but only Vector
// matches itself and gives "Vector3D", while the other gets "ColorRGB", the first name for 14.
TEST_F(RegisteredDataTypes, LegacyNamesByIdentityThenByValueType)
{
    struct Case {
        B which;
        const char* legacy;
    };
    const Case byIdentity[] = {
        {B::Bool, "bool"},          {B::Action, "Action"},     {B::Integer, "int"},
        {B::Color, "ColorRGB"},     {B::Vector, "Vector3D"},   {B::Float, "float"},
        {B::Matrix, "matrix4x4"},   {B::Number, "double"},     {B::Time, "KTime"},
        {B::Event, "event"},        {B::Compound, "Compound"}, {B::VisibilityInheritance, "Visibility Inheritance"},
        {B::StringList, "stringlist"},
        // Not in the table: the first entry of the same value type answers.
        {B::LclTranslation, "ColorRGB"}, {B::Url, "KString"}, {B::Real, "double"},
    };
    for (const Case& c : byIdentity) {
        SCOPED_TRACE(ZevGetBuiltInDataTypeName(c.which));
        EXPECT_STREQ(ZevGetBuiltInDataType(c.which).GetLegacyFileTypeName(), c.legacy);
    }

    struct NewType {
        const char* name;
        int valueType;
        const char* legacy;
    };
    // These types have tables of their own, so only the value type can match. "Integer" made with
    // 12 becomes "double", and 9 gives "Action" even for a type called "bool". No entry has 77,
    // which leaves "unknown".
    const NewType fresh[] = {
        {"Something", 12, "double"},
        {"Nothing", 0, "event"},
        {"Flag", 9, "Action"},
        // Same text as a registered name, but another table: matched by type.
        {"bool", 9, "Action"},
        {"Integer", 12, "double"},
        {"Weird", 77, "unknown"},
    };
    for (const NewType& c : fresh) {
        SCOPED_TRACE(c.name);
        ZevDataType type(c.name, c.valueType);
        EXPECT_STREQ(type.GetLegacyFileTypeName(), c.legacy);
        type.Destroy();
    }

    // A derived type takes over the value type 14 but not the identity of Vector, so it gets
    // "ColorRGB" instead of "Vector3D".
    ZevDataType derived("Tint", ZevGetBuiltInDataType(B::Vector));
    EXPECT_EQ(derived.GetType(), eZevTypeDouble3);
    EXPECT_STREQ(derived.GetLegacyFileTypeName(), "ColorRGB");
    derived.Destroy();
}

TEST_F(PropertyTestScope, WithNothingRegisteredLegacyNamesAreUnknown)
{
    // With the built-ins filled, value type 12 would give "double". Here the entries are invalid
    // and there is nothing to match, by identity or by type.
    ZevDataType type("Number", 12);
    EXPECT_STREQ(type.GetLegacyFileTypeName(), "unknown");
    EXPECT_STREQ(ZevDataType().GetLegacyFileTypeName(), "unknown");
    EXPECT_FALSE(ZevGetDataTypeFromValueType(12).IsValid());
    type.Destroy();
}

TEST_F(PropertyTestScope, DataTypeObjectsShareTheirTableUntilDestroyed)
{
    // A default-constructed type can be queried: it answers with an empty name and type 0, not a
    // null pointer.
    const ZevDataType invalid;
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_STREQ(invalid.GetName(), "");
    EXPECT_EQ(invalid.GetType(), 0);

    ZevDataType type("Vector", eZevTypeDouble3);
    ZevDataType copy = type;
    EXPECT_EQ(copy, type);
    EXPECT_STREQ(copy.GetName(), "Vector");
    EXPECT_EQ(copy.GetType(), eZevTypeDouble3);
    // Equality follows the table behind the object, so a type rebuilt from the handle equals the
    // original.
    EXPECT_EQ(ZevDataType(type.GetHandle()), type);

    // Deriving makes a new table with the base's value type, hence unequal to the base and in need
    // of its own Destroy below.
    ZevDataType derived("Color", type);
    EXPECT_NE(derived, type);
    EXPECT_STREQ(derived.GetName(), "Color");
    EXPECT_EQ(derived.GetType(), eZevTypeDouble3);

    // copy and type share one table, so this single call ends it for both. type is neither read
    // nor destroyed afterwards.
    copy.Destroy();
    EXPECT_FALSE(copy.IsValid());
    EXPECT_STREQ(copy.GetName(), "");
    derived.Destroy();
}

}  // namespace
