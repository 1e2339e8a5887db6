/*
 * Checks the fixed lookup tables of the scene core: texture channels, channel data types, cache
 * chunk tags, units, axis presets and shared constants. Several tests hold a local table of
 * expected rows, walk it with a trace that names the failing row, and then probe keys just outside
 * the range. What a bad key gives depends on the lookup: some answer null, some an empty text or
 * zero, and those that return a reference fall back to a fixed entry. That is why a number of
 * checks compare addresses and not contents. The tests share no state, so their order does not
 * matter.
 */
#include "scene/core/zev_static_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

TEST(TextureChannelTable, NamesTheMaterialPropertiesInChannelOrder)
{
    struct Case {
        int channel;
        const char* property;
        const char* dataType;
    };
    // Channels 3 to 7, 13 and 14 have no row here. Only the distinctness check further down
    // touches their property names, so a changed name there passes as long as it stays unique.
    const Case cases[] = {
        {0, "DiffuseColor", "Diffuse"},          {1, "DiffuseFactor", "DiffuseFactor"},
        {2, "EmissiveColor", "Emissive"},        {8, "ShininessExponent", "Shininess"},
        {9, "NormalMap", "NormalMap"},           {10, "Bump", "Bump"},
        {11, "TransparentColor", "Transparent"}, {12, "TransparencyFactor", "TransparencyFactor"},
        {15, "DisplacementColor", "Displacement"}, {16, "VectorDisplacementColor", "VectorDisplacement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_STREQ(ZevGetTextureChannelPropertyName(c.channel), c.property);
        EXPECT_STREQ(ZevGetTextureChannelDataTypeName(c.channel), c.dataType);
    }
    std::set<std::string> properties;
    for (int channel = 0; channel < kZevTextureChannelCount; ++channel)
        properties.insert(ZevGetTextureChannelPropertyName(channel));
    // The set drops duplicates, so 17 entries mean that channels 0 to 16 carry 17 different
    // property names.
    EXPECT_EQ(properties.size(), 17u);
    for (int channel : {-1, 17}) {
        EXPECT_EQ(ZevGetTextureChannelPropertyName(channel), nullptr);
        EXPECT_EQ(ZevGetTextureChannelDataTypeName(channel), nullptr);
        // This lookup returns a reference and cannot answer null. A bad channel has to give the
        // one shared undefined type, which only a comparison of addresses can show.
        EXPECT_EQ(&ZevGetTextureChannelDataType(channel), &ZevGetUndefinedDataType());
    }
}

TEST(ChannelDataTypes, LookupFindsSizeComponentsAndBase)
{
    struct Case {
        const char* name;
        int size;
        int components;
        const char* base;
        ZevChannelRoutines routines;
    };
    // The size is eight for each component: 3 components give 24, 4 give 32 and 16 give 128. Time
    // breaks the pattern with size 8 and no components, so neither number can be derived from the
    // other. Vector and Color agree in size and base and differ only in their routines.
    const Case cases[] = {
        {"Number", 8, 1, "Number", ZevChannelRoutines::Scalar},
        {"Visibility", 8, 1, "Number", ZevChannelRoutines::Scalar},
        {"IK Reach Rotation", 8, 1, "Number", ZevChannelRoutines::Scalar},
        {"Vector", 24, 3, "Vector", ZevChannelRoutines::Vector},
        {"Lcl Translation", 24, 3, "Vector", ZevChannelRoutines::Vector},
        {"Color", 24, 3, "Vector", ZevChannelRoutines::Color},
        {"Translation UV", 24, 3, "Vector", ZevChannelRoutines::TranslationUV},
        {"Lcl Quaternion", 32, 4, "Vector4", ZevChannelRoutines::Vector4},
        {"ColorAndAlpha", 32, 4, "Vector4", ZevChannelRoutines::ColorAndAlpha},
        {"Matrix Scaling", 128, 16, "Matrix", ZevChannelRoutines::Matrix},
        {"Time", 8, 0, "Time", ZevChannelRoutines::Time},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZevChannelDataType* entry = ZevFindChannelDataType(c.name);
        // The assertion ends the test here, before a null entry would be dereferenced below.
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->name, c.name);
        EXPECT_EQ(entry->size, c.size);
        EXPECT_EQ(entry->components, c.components);
        EXPECT_EQ(entry->routines, c.routines);
        ASSERT_NE(entry->base, nullptr);
        EXPECT_STREQ(entry->base->name, c.base);
    }
    // Matching is exact. Another letter case, a trailing space and the empty name all miss, so
    // "Trigger " fails although "Trigger" is found below.
    for (const char* absent : {"vector", "VECTOR", "Lcl quaternion", "Trigger ", "", "Vector4 "})
        EXPECT_EQ(ZevFindChannelDataType(absent), nullptr) << absent;
    EXPECT_EQ(ZevFindChannelDataType(nullptr), nullptr);

    // Trigger is found by name only: the registry test walks the table by index and expects not to
    // meet it.
    const ZevChannelDataType* trigger = ZevFindChannelDataType("Trigger");
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->routines, ZevChannelRoutines::Trigger);
}

TEST(ChannelDataTypes, RegistryIsSortedByteWiseAndEveryEntryIsFound)
{
    std::set<std::string> names;
    for (int i = 0; i < kZevChannelDataTypeCount; ++i) {
        const ZevChannelDataType* entry = ZevGetChannelDataType(i);
        ASSERT_NE(entry, nullptr) << i;
        names.insert(entry->name);
        if (i > 0) {
            // A result below zero for each pair of neighbours means strictly rising names, so a
            // duplicate fails too. A new entry has to go to its place in byte order, where
            // capitals come before lower case letters.
            EXPECT_LT(std::strcmp(ZevGetChannelDataType(i - 1)->name, entry->name), 0) << entry->name;
        }
        // The same pointer is expected, so the lookup has to hand out the table's own entry and
        // not a copy.
        EXPECT_EQ(ZevFindChannelDataType(entry->name), entry);
        // Bases are roots of the same shape.
        EXPECT_EQ(entry->base->base, entry->base) << entry->name;
        EXPECT_EQ(entry->base->size, entry->size) << entry->name;
    }
    // Together with the refused index 47 below, this fixes the registry at indexes 0 to 46.
    EXPECT_EQ(names.size(), 47u);
    EXPECT_EQ(names.count("Trigger"), 0u);
    EXPECT_EQ(ZevGetChannelDataType(-1), nullptr);
    EXPECT_EQ(ZevGetChannelDataType(47), nullptr);
}

TEST(CacheChunkTags, PackFourCharactersHighestFirst)
{
    // B is 0x42, O is 0x4F and L is 0x4C, so the first character lands in the top byte. The
    // static_assert also requires that a tag can be packed at compile time.
    static_assert(ZevPackChunkTag("BOOL") == 0x424F4F4Cu);
    EXPECT_EQ(ZevGetCacheChunkTag(ZevCacheChunk::Bool), 1112493900u);
    // The position of a code is the value of its enumerator, because the loop casts the index to
    // ZevCacheChunk. MYCH stands before DBLA, so the list must not be sorted alphabetically.
    const char* const expected[] = {"BOOL", "CACH", "CHNM", "MYCH", "DBLA", "DVCA", "ETIM", "FBCA",
                                    "FVCA", "INT3", "INTA", "SIZE", "STIM", "TIME", "VRSN"};
    ASSERT_EQ(kZevCacheChunkCount, 15);
    std::set<uint32_t> tags;
    for (int i = 0; i < kZevCacheChunkCount; ++i) {
        const auto which = static_cast<ZevCacheChunk>(i);
        const char* code = expected[i];
        SCOPED_TRACE(code);
        EXPECT_STREQ(ZevGetCacheChunkCode(which), code);
        const uint32_t tag = ZevGetCacheChunkTag(which);
        // Reading the tag back big-end first gives the code.
        const char unpacked[5] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16),
                                  static_cast<char>(tag >> 8), static_cast<char>(tag), 0};
        EXPECT_STREQ(unpacked, code);
        tags.insert(tag);
    }
    EXPECT_EQ(tags.size(), 15u);
    // Count is one past the last chunk and has tag 0, while a bad chunk's code is an empty text
    // and not null.
    EXPECT_EQ(ZevGetCacheChunkTag(ZevCacheChunk::Count), 0u);
    EXPECT_STREQ(ZevGetCacheChunkCode(static_cast<ZevCacheChunk>(-1)), "");
}

TEST(UnitTable, HoldsTheNineUnitsInTableOrder)
{
    struct Case {
        ZevUnitEntry entry;
        const char* name;
        double centimetres;
    };
    // Scale factors are in centimetres: a foot is 12 x 2.54 = 30.48, a yard 3 x 30.48 = 91.44 and
    // a mile 1760 x 91.44 = 160934.4.
    const Case cases[] = {
        {ZevUnitEntry::Millimeter, "millimeter", 0.1}, {ZevUnitEntry::Decimeter, "decimeter", 10.0},
        {ZevUnitEntry::Centimeter, "centimeter", 1.0}, {ZevUnitEntry::Meter, "meter", 100.0},
        {ZevUnitEntry::Kilometer, "kilometer", 100000.0}, {ZevUnitEntry::Inch, "inch", 2.54},
        {ZevUnitEntry::Foot, "foot", 30.48},           {ZevUnitEntry::Mile, "mile", 160934.4},
        {ZevUnitEntry::Yard, "yard", 91.44},
    };
    ASSERT_EQ(kZevUnitCount, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The enumerator's value serves as the index, so the enum and the table have to keep the
        // same order.
        const ZevSystemUnit& unit = ZevGetUnitTable()[static_cast<int>(c.entry)];
        EXPECT_EQ(&unit, &ZevGetUnit(c.entry));
        EXPECT_STREQ(unit.GetUnitName().Buffer(), c.name);
        EXPECT_DOUBLE_EQ(unit.GetScaleFactor(), c.centimetres);
        EXPECT_DOUBLE_EQ(unit.GetMultiplier(), 1.0);
    }
    const ZevSystemUnit& centimetre = ZevGetUnit(kZevDefaultUnit);
    EXPECT_DOUBLE_EQ(ZevGetUnit(ZevUnitEntry::Inch).GetConversionFactorTo(centimetre), 2.54);
    // The centimetre is the default unit and sits at index 2. Asking for Count, which is no unit,
    // falls back to this same entry.
    EXPECT_EQ(&ZevGetUnitTable()[2], &centimetre);
    EXPECT_EQ(&ZevGetUnit(ZevUnitEntry::Count), &centimetre);
}

TEST(AxisPresets, ResolveToTheStatedAxes)
{
    struct Case {
        ZevAxisPreset preset;
        ZevResolvedAxes axes;
    };
    // Axes are numbered 1, 2, 3 for X, Y, Z, with the sign as direction. The front of a preset is
    // no axis number but picks one of the two axes left once up is taken: {1, 2, 0} has X up,
    // which leaves Y and Z, so 2 picks Z, and the right-handed third axis is -Y, giving {1, 3,
    // -2}. The last four rows hold an up of 4 or 0, a front of 3 and a system of 2, and each
    // resolves to three zeros.
    const Case cases[] = {
        {kZevAxisYUpRightHanded, {2, 3, 1}},  // up +Y, front +Z, +X
        {kZevAxisYUpLeftHanded, {2, 3, -1}},  // up +Y, front +Z, -X
        {kZevAxisZUpRightHanded, {3, -2, 1}}, // up +Z, front -Y, +X
        {{1, 1, 0}, {1, 2, 3}},
        {{1, 2, 0}, {1, 3, -2}},
        {{-2, 1, 0}, {-2, 1, 3}},
        {{3, 1, 1}, {3, 1, -2}},
        {{4, 1, 0}, {0, 0, 0}},
        {{0, 1, 0}, {0, 0, 0}},
        {{2, 3, 0}, {0, 0, 0}},
        {{2, 1, 2}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.preset.up << "," << c.preset.front << "," << c.preset.coordSystem);
        const ZevResolvedAxes axes = ZevResolveAxisPreset(c.preset);
        EXPECT_EQ(axes.up, c.axes.up);
        EXPECT_EQ(axes.front, c.axes.front);
        EXPECT_EQ(axes.coord, c.axes.coord);
    }
}

TEST(AxisPresets, EveryValidPresetIsAnOrthogonalFrameOfItsHandedness)
{
    // Turns a signed axis number into a unit vector; -2 puts -1 into component 1. The axis must
    // not be 0, since the index would then be -1.
    auto unit = [](int axis) {
        ZevVector4 v;
        v[std::abs(axis) - 1] = axis < 0 ? -1.0 : 1.0;
        return v;
    };
    // Six up axes, four fronts and two systems make 48 presets.
    for (int up : {-3, -2, -1, 1, 2, 3}) {
        for (int front : {-2, -1, 1, 2}) {
            for (int system : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << up << "," << front << "," << system);
                const ZevResolvedAxes axes = ZevResolveAxisPreset({up, front, system});
                // A refused preset resolves to zeros, so this has to stop the test before unit is
                // called with axis 0.
                ASSERT_NE(axes.coord, 0);
                EXPECT_EQ(axes.up, up);
                // With the signs dropped, three different numbers mean that no two axes lie on the
                // same line.
                const std::set<int> distinct = {std::abs(axes.up), std::abs(axes.front), std::abs(axes.coord)};
                EXPECT_EQ(distinct.size(), 3u);
                // Right-handed: coord x up = front; left-handed the mirror.
                const ZevVector4 cross = unit(axes.coord).CrossProduct(unit(axes.up));
                // The three axes are perpendicular unit vectors, so the product is 1 or -1 and its
                // sign gives the handedness. With X as coord and Y up, the cross product is Z; a
                // front of Z then gives 1.
                const double agreement = cross.DotProduct(unit(axes.front));
                EXPECT_DOUBLE_EQ(agreement, system == 0 ? 1.0 : -1.0);
            }
        }
    }
}

TEST(ConstantValues, VectorsMatricesAndTolerances)
{
    EXPECT_EQ(ZevZeroVector4().Compare(ZevVector4(0, 0, 0, 0)), 0);
    // The fourth component is read on its own because it is what tells the zero vector, with 0,
    // from the default pivot, with 1.
    EXPECT_DOUBLE_EQ(ZevZeroVector4()[3], 0.0);
    EXPECT_DOUBLE_EQ(ZevDefaultPivotVector4()[3], 1.0);
    EXPECT_EQ(ZevDefaultPivotVector4().Compare(ZevVector4(0, 0, 0)), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(ZevDefaultScalingVector4()[i], 1.0);
    EXPECT_TRUE(ZevIdentityAffineMatrix().IsIdentity(0.0));
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            EXPECT_DOUBLE_EQ(ZevIdentityMatrix().Get(row, column), row == column ? 1.0 : 0.0);
    }

    // The squared sine below is divided by its expected value to make 1e-9 a relative tolerance.
    // As an absolute one it would be far larger than the value itself and would accept even zero.
    const ZevTriangulationTolerances& tolerances = ZevGetTriangulationTolerances();
    EXPECT_DOUBLE_EQ(tolerances.epsilon, 1e-12);
    EXPECT_DOUBLE_EQ(tolerances.epsilonSquared, 1e-24);
    // sin(1e-5 degree) = 1.7453292519934e-7.
    EXPECT_NEAR(tolerances.sinTinyAngleSquared / 3.0461741978671e-14, 1.0, 1e-9);
    // For a tiny angle the cosine falls short of 1 by half the squared angle, here 3.046e-14 / 2 =
    // 1.523e-14. Doubles just below 1 lie about 1.1e-16 apart, so the 3e-16 allowed below covers
    // only a few steps of rounding.
    EXPECT_LT(tolerances.cosTinyAngle, 1.0);
    EXPECT_NEAR(1.0 - tolerances.cosTinyAngle, 1.5230870989335e-14, 3e-16);
}

} // namespace
