/*
 * Checks the process-wide registry of data types through its free functions. Registration fills
 * it, lookups by index, name, built-in id and texture channel read it, and unregistering empties
 * it again. Since this state outlives a single test, each test that needs types registers them
 * itself and the fixture clears them afterwards. The expectations pin the number and order of the
 * built-ins, the two rules for matching names, and what a second registration or a full cycle
 * leaves behind.
 */
#include "scene/core/zev_data_type_registry.h"

#include "scene/core/zev_static_tables.h"

#include "property_test_scope.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using B = ZevBuiltInDataType;
// Count follows the last built-in, so ids 0 to kBuiltInCount - 1 cover the table. The tests
// compare the registry with a literal 112 instead, so a changed enum has to be matched there too.
constexpr int kBuiltInCount = static_cast<int>(B::Count);

// Compares addresses, not values, so it tells the one shared undefined object from other invalid
// types. The argument must be the reference a lookup returned; a copy would have another address
// and give false.
bool IsUndefined(const ZevDataType& type) { return &type == &ZevGetUndefinedDataType(); }

// Every test starts and ends with an empty registry, as before the first
// manager and after the last.
class DataTypeRegistry : public PropertyTestScope {
protected:
    // Unregisters before the base fixture is torn down. This also runs after tests that never
    // registered or already unregistered, so the call has to accept an empty registry.
    void TearDown() override
    {
        ZevUnregisterDataTypes();
        PropertyTestScope::TearDown();
    }
};

// Built-in and channel entries can be read before registration, but they are invalid. A lookup by
// name gives the shared undefined object instead.
TEST_F(DataTypeRegistry, EmptyBeforeRegistration)
{
    EXPECT_EQ(ZevGetDataTypeCount(), 0);
    for (int i = 0; i < kBuiltInCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(ZevGetBuiltInDataType(static_cast<B>(i)).IsValid());
        EXPECT_TRUE(IsUndefined(ZevGetDataTypeFromName(ZevGetBuiltInDataTypeName(static_cast<B>(i)))));
    }
    for (int channel = 0; channel < kZevTextureChannelCount; ++channel)
        EXPECT_FALSE(ZevGetTextureChannelDataType(channel).IsValid()) << channel;
}

TEST_F(DataTypeRegistry, RegistersEveryBuiltInAtItsIndex)
{
    ASSERT_TRUE(ZevRegisterDataTypes());
    // An assertion rather than an expectation, so the loop below does not index a registry of the
    // wrong size.
    ASSERT_EQ(ZevGetDataTypeCount(), 112);
    for (int i = 0; i < kBuiltInCount; ++i) {
        const auto which = static_cast<B>(i);
        SCOPED_TRACE(ZevGetBuiltInDataTypeName(which));
        const ZevDataType& registered = ZevGetDataType(i);
        EXPECT_TRUE(registered.IsValid());
        EXPECT_STREQ(registered.GetName(), ZevGetBuiltInDataTypeName(which));
        EXPECT_EQ(registered.GetType(), ZevGetBuiltInDataTypeValueType(which));
        EXPECT_EQ(ZevGetBuiltInDataType(which), registered);
        EXPECT_EQ(ZevGetDataTypeFromName(registered.GetName()), registered);
    }
    // The loop compares the registry with the static tables and would still pass if both were
    // reordered together. These literals fix the positions themselves: 21 is KString, 17 is
    // stringlist with the negative type -17, and 111 is the last of 112.
    EXPECT_STREQ(ZevGetDataType(21).GetName(), "KString");
    EXPECT_EQ(ZevGetDataType(21).GetType(), 18);
    EXPECT_STREQ(ZevGetDataType(17).GetName(), "stringlist");
    EXPECT_EQ(ZevGetDataType(17).GetType(), -17);
    EXPECT_STREQ(ZevGetDataType(111).GetName(), "Dader");
}

TEST_F(DataTypeRegistry, NamesIgnoreCaseButOlderNamesMustBeExact)
{
    ASSERT_TRUE(ZevRegisterDataTypes());
    struct Case {
        const char* asked;
        const char* expected; // null: the undefined data type
    };
    // Current names match in any case, older ones only letter for letter. "int" is an older name
    // for Integer, while "INT" is neither that exact text nor any spelling of "Integer", so it
    // finds nothing. "Lcl" and "Vector " with its trailing blank show that the whole name has to
    // match.
    const Case cases[] = {
        {"Bool", "Bool"},          {"BOOL", "Bool"},           {"bool", "Bool"},
        {"int", "Integer"},        {"INT", nullptr},           {"Int", nullptr},
        {"double", "Number"},      {"Double", nullptr},        {"vector", "Vector"},
        {"Vector3D", "Vector"},    {"vector3d", nullptr},      {"Vector2D", "Vector2"},
        {"Vector4D", "Vector4"},   {"ColorRGB", "Color"},      {"colorrgb", nullptr},
        {"ColorRGBA", "ColorAndAlpha"}, {"KTime", "Time"},     {"KTimeCode", "TimeCode"},
        {"ktime", nullptr},        {"matrix4x4", "Matrix"},    {"Matrix4x4", nullptr},
        {"enum", "Enum"},          {"float", "Float"},         {"LCL TRANSLATION", "Lcl Translation"},
        {"cone ANGLE", "Cone angle"}, {"StringList", "stringlist"}, {"", nullptr},
        {"Lcl", nullptr},          {"Vector ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // Kept as a reference because IsUndefined needs the original address.
        const ZevDataType& found = ZevGetDataTypeFromName(c.asked);
        if (c.expected)
            EXPECT_EQ(found, ZevGetDataTypeFromName(c.expected)) << found.GetName();
        else
            EXPECT_TRUE(IsUndefined(found)) << found.GetName();
    }
    EXPECT_TRUE(IsUndefined(ZevGetDataTypeFromName(nullptr)));
}

// Covers types whose legacy name leads back to them, either as an older name ("int" to Integer) or
// by ignoring case ("bool" to Bool). This does not hold for every built-in: Lcl Translation is
// written as ColorRGB, which reads back as Color.
TEST_F(DataTypeRegistry, RegisteredTypesGiveTheirLegacyFileNames)
{
    ASSERT_TRUE(ZevRegisterDataTypes());
    struct Case {
        const char* current;
        const char* legacy;
    };
    const Case cases[] = {
        {"Bool", "bool"},         {"Integer", "int"},         {"Color", "ColorRGB"},   {"ColorAndAlpha", "ColorRGBA"},
        {"Time", "KTime"},        {"TimeCode", "KTimeCode"},  {"Enum", "enum"},        {"Number", "double"},
        {"Vector2", "Vector2D"},  {"Vector", "Vector3D"},     {"Vector4", "Vector4D"}, {"Float", "float"},
        {"Matrix", "matrix4x4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        const ZevDataType& type = ZevGetDataTypeFromName(c.current);
        ASSERT_TRUE(type.IsValid());
        EXPECT_STREQ(type.GetLegacyFileTypeName(), c.legacy);
        // What a writer puts in a file a reader finds again.
        EXPECT_EQ(ZevGetDataTypeFromName(type.GetLegacyFileTypeName()), type);
    }
}

TEST_F(DataTypeRegistry, KnownNamesAreNotRegisteredAgain)
{
    ASSERT_TRUE(ZevRegisterDataTypes());
    for (const char* name : {"Integer", "INTEGER", "int", "Vector3D"}) {
        SCOPED_TRACE(name);
        // A known name, in another case or in its older form, still yields a valid type with the
        // requested value type 12. It stays outside the registry, so the count remains 112 and the
        // loop destroys the object itself.
        ZevDataType created = ZevCreateDataType(name, 12);
        EXPECT_TRUE(created.IsValid());
        EXPECT_EQ(created.GetType(), 12);
        EXPECT_NE(created, ZevGetDataTypeFromName(name));
        EXPECT_EQ(ZevGetDataTypeCount(), 112);
        created.Destroy();
    }
    // The registered entries keep their own value types, 10 and 14, although 12 was asked for
    // under the same names.
    EXPECT_EQ(ZevGetDataTypeFromName("Integer").GetType(), 10);
    EXPECT_EQ(ZevGetDataTypeFromName("Vector3D").GetType(), 14);
}

TEST_F(DataTypeRegistry, NewNamesAppendAndVanishWithTheRegistry)
{
    ASSERT_TRUE(ZevRegisterDataTypes());
    const ZevDataType created = ZevCreateDataType("Shoe Size", 12);
    ASSERT_EQ(ZevGetDataTypeCount(), 113);
    // A new name goes to the end: with 112 built-ins at 0 to 111, its index is 112.
    EXPECT_EQ(ZevGetDataType(112), created);
    EXPECT_EQ(ZevGetDataTypeFromName("shoe size"), created);

    // Unregistering also removes the added type, so the test does not destroy it and does not use
    // its local copy from here on.
    ZevUnregisterDataTypes();
    EXPECT_EQ(ZevGetDataTypeCount(), 0);
    for (int i = 0; i < kBuiltInCount; ++i)
        EXPECT_FALSE(ZevGetBuiltInDataType(static_cast<B>(i)).IsValid()) << i;

    // Registering again starts from the built-ins alone: 112 entries rather than 113, in the same
    // order.
    ASSERT_TRUE(ZevRegisterDataTypes());
    EXPECT_EQ(ZevGetDataTypeCount(), 112);
    EXPECT_TRUE(IsUndefined(ZevGetDataTypeFromName("Shoe Size")));
    EXPECT_STREQ(ZevGetDataType(21).GetName(), "KString");
}

TEST_F(DataTypeRegistry, SecondRegistrationKeepsTheFirst)
{
    ASSERT_TRUE(ZevRegisterDataTypes());
    // A copy of the type made by the first registration. The second call also reports success but
    // must leave this same type in place, because types made anew would not compare equal.
    const ZevDataType first = ZevGetBuiltInDataType(B::Vector);
    ASSERT_TRUE(ZevRegisterDataTypes());
    EXPECT_EQ(ZevGetDataTypeCount(), 112);
    EXPECT_EQ(ZevGetBuiltInDataType(B::Vector), first);
}

TEST_F(DataTypeRegistry, TextureChannelsFollowTheRegistry)
{
    ASSERT_TRUE(ZevRegisterDataTypes());
    for (int channel = 0; channel < kZevTextureChannelCount; ++channel) {
        SCOPED_TRACE(channel);
        const ZevDataType& type = ZevGetTextureChannelDataType(channel);
        ASSERT_TRUE(type.IsValid());
        EXPECT_STREQ(type.GetName(), ZevGetTextureChannelDataTypeName(channel));
        EXPECT_EQ(type, ZevGetDataTypeFromName(ZevGetTextureChannelDataTypeName(channel)));
    }
    // A texture layer element keeps the entry's address across cycles.
    const ZevDataType* diffuse = &ZevGetTextureChannelDataType(0);
    // The pointer refers to the channel's entry, not to the type held in it. Unregistering leaves
    // that entry invalid at the same address, and the next registration fills it again, so the old
    // pointer then gives the new Diffuse type.
    ZevUnregisterDataTypes();
    EXPECT_FALSE(diffuse->IsValid());
    ASSERT_TRUE(ZevRegisterDataTypes());
    EXPECT_EQ(*diffuse, ZevGetDataTypeFromName("Diffuse"));
}

} // namespace
