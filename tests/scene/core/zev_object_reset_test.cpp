// Resetting an object to its class defaults and copying property values
// between objects take shortcuts (child links, a copy that leaves inherited
// values alone); each must leave the object exactly as the plain recursive
// copy by name does. Two objects get the same random history; one goes
// through the object's method, the other through that plain copy, and their
// property trees must then match in names, order, values and inheritance.

#include "scene/core/zev_object.h"

#include "object_test_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using ObjectResetTest = ObjectTestWorld;

// The copy as written plainly: each source child finds its destination by
// name (created when missing), takes the value, and so on below.
void PlainCopyBelow(const ZevProperty& sourceParent, const ZevProperty& destinationParent)
{
    for (ZevProperty source = sourceParent.GetChild(); source.IsValid(); source = source.GetSibling()) {
        if (source.GetHandle().GetValueType() == eZevTypeReference)
            continue;
        ZevProperty destination = destinationParent.Find(source.GetNameAsCStr(), true);
        if (!destination.IsValid())
            destination = ZevProperty::CreateFrom(destinationParent, source, false);
        destination.CopyValue(source);
        PlainCopyBelow(source, destination);
    }
}

std::string ValueText(const ZevProperty& property)
{
    switch (property.GetHandle().GetValueType()) {
    case eZevTypeDouble: {
        const double value = property.Get<double>();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return "d" + std::to_string(bits);
    }
    case eZevTypeInteger:
    case eZevTypeEnum:
        return "i" + std::to_string(property.Get<int>());
    case eZevTypeString:
        return "s" + std::string(property.Get<ZevString>().Buffer());
    default:
        return "-";
    }
}

// Every property below `parent` in walk order: name, value type, value,
// whether the object holds the value itself, and its flags.
void Describe(const ZevProperty& parent, const std::string& path, std::vector<std::string>& out)
{
    for (ZevProperty child = parent.GetChild(); child.IsValid(); child = child.GetSibling()) {
        const std::string name = path + "|" + child.GetNameAsCStr();
        out.push_back(name + " t" + std::to_string(child.GetHandle().GetValueType()) + " " + ValueText(child) +
                      " own" + std::to_string(child.GetValueInheritType()) + " f" +
                      std::to_string(child.GetFlags()));
        Describe(child, name, out);
    }
}

std::vector<std::string> Describe(const ZevObject& object)
{
    std::vector<std::string> out;
    Describe(object.GetRootProperty(), "", out);
    return out;
}

// Class-wide properties beyond the class's own: a compound with children,
// two siblings of one name, a default that is not equal to itself, an enum
// and a text.
void ExtendClass(const ZevProperty& classRoot)
{
    ZevProperty group = ZevProperty::Create(classRoot, TestTypes::compound, "Group", "", false);
    ZevProperty inner = ZevProperty::Create(group, TestTypes::number, "Inner", "", false);
    inner.Set(1.5);
    ZevProperty depth = ZevProperty::Create(group, TestTypes::integer, "Depth", "", false);
    depth.Set(3);
    ZevProperty deeper = ZevProperty::Create(group, TestTypes::compound, "Deeper", "", false);
    ZevProperty::Create(deeper, TestTypes::text, "Leaf", "", false).Set(ZevString("leaf"));
    ZevProperty::Create(classRoot, TestTypes::number, "Dup", "", false).Set(10.0);
    ZevProperty second = ZevProperty::Create(classRoot, TestTypes::compound, "Dup", "", false);
    ZevProperty::Create(second, TestTypes::integer, "Below", "", false).Set(7);
    ZevProperty::Create(classRoot, TestTypes::number, "Dup", "", false).Set(20.0);
    ZevProperty::Create(classRoot, TestTypes::number, "NotANumber", "", false)
        .Set(std::numeric_limits<double>::quiet_NaN());
    ZevProperty mode = ZevProperty::Create(classRoot, TestTypes::enumeration, "Mode", "", false);
    mode.AddEnumValue("a");
    mode.AddEnumValue("b");
    mode.AddEnumValue("c");
    mode.Set(1);
    ZevProperty::Create(classRoot, TestTypes::text, "Note", "", false).Set(ZevString("note"));
}

const char* const kPaths[] = {"Size", "Label", "Group|Inner", "Group|Depth", "Group|Deeper|Leaf",
                              "Dup",  "Mode",  "NotANumber",  "Note"};

// One random change, made alike on each object.
void Change(std::mt19937& random, const std::vector<ZevObject*>& objects)
{
    const char* path = kPaths[random() % (sizeof kPaths / sizeof kPaths[0])];
    const unsigned action = random() % 10;
    const int number = static_cast<int>(random() % 4);
    for (ZevObject* object : objects) {
        ZevProperty property = object->FindPropertyHierarchical(path);
        ASSERT_TRUE(property.IsValid()) << path;
        const int type = property.GetHandle().GetValueType();
        if (action == 9) {
            property.SetValueInheritType(0);
        } else if (action == 8) {
            property.ModifyFlag(1u << (number + 2), true);
        } else if (type == eZevTypeDouble) {
            property.Set(action == 7 ? std::numeric_limits<double>::quiet_NaN() : number * 0.5);
        } else if (type == eZevTypeString) {
            property.Set(ZevString(number == 0 ? "leaf" : "changed"));
        } else {
            property.Set(number);
        }
    }
}

class Histories : public ObjectResetTest, public ::testing::WithParamInterface<int> {};

TEST_P(Histories, ResetToClassDefaultsMatchesThePlainCopy)
{
    std::mt19937 random(static_cast<unsigned>(GetParam()));
    TestThing* mine = Make<TestThing>("mine");
    TestThing* plain = Make<TestThing>("plain");
    ExtendClass(mine->GetClassRootProperty());
    const bool ownProperty = GetParam() % 3 == 0;
    for (int round = 0; round < 6; ++round) {
        const int changes = static_cast<int>(random() % 12);
        for (int i = 0; i < changes; ++i)
            Change(random, {mine, plain});
        // An object property of its own leaves the shortcut unused.
        if (ownProperty && round == 2) {
            ZevProperty::Create(mine, TestTypes::number, "Dup", "", false).Set(4.0);
            ZevProperty::Create(plain, TestTypes::number, "Dup", "", false).Set(4.0);
        }
        ASSERT_EQ(Describe(*mine), Describe(*plain));
        mine->ResetPropertiesToClassDefaults();
        PlainCopyBelow(plain->GetClassRootProperty(), plain->GetRootProperty());
        ASSERT_EQ(Describe(*mine), Describe(*plain)) << "round " << round;
    }
}

// What a reset works out from the class table is kept between resets; the
// class table changing shape (properties added, removed, nested) in between
// must be seen by the next reset, of old objects and new ones alike.
TEST_P(Histories, ResetsAcrossChangesOfTheClassMatchThePlainCopy)
{
    std::mt19937 random(static_cast<unsigned>(GetParam()) + 500u);
    TestThing* mine = Make<TestThing>("mine");
    TestThing* plain = Make<TestThing>("plain");
    ZevProperty classRoot = mine->GetClassRootProperty();
    ExtendClass(classRoot);
    std::vector<ZevProperty> added;
    std::vector<std::string> addedPaths;
    for (int round = 0; round < 8; ++round) {
        const int changes = static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i)
            Change(random, {mine, plain});
        mine->ResetPropertiesToClassDefaults();
        PlainCopyBelow(plain->GetClassRootProperty(), plain->GetRootProperty());
        ASSERT_EQ(Describe(*mine), Describe(*plain)) << "round " << round;
        const std::string name = "Added" + std::to_string(round);
        switch (random() % 4) {
        case 0:
            added.push_back(ZevProperty::Create(classRoot, TestTypes::number, name.c_str(), "", false));
            added.back().Set(round * 1.25);
            addedPaths.push_back(name);
            break;
        case 1:
            added.push_back(ZevProperty::Create(classRoot.FindHierarchical("Group|Deeper"), TestTypes::text,
                                                name.c_str(), "", false));
            added.back().Set(ZevString(name.c_str()));
            addedPaths.push_back("Group|Deeper|" + name);
            break;
        case 2:
            // A second property of a name the class holds already.
            added.push_back(ZevProperty::Create(classRoot, TestTypes::integer, "Note", "", false));
            added.back().Set(round);
            break;
        default:
            if (!added.empty()) {
                ASSERT_TRUE(added.back().Destroy());
                added.pop_back();
            }
            break;
        }
        for (int i = 0; i < changes; ++i)
            Change(random, {mine, plain});
        // Values of their own in the properties the class gained.
        for (const std::string& path : addedPaths) {
            for (TestThing* thing : {mine, plain}) {
                ZevProperty property = thing->FindPropertyHierarchical(path.c_str());
                if (!property.IsValid())
                    continue;
                if (property.GetHandle().GetValueType() == eZevTypeString)
                    property.Set(ZevString("own"));
                else
                    property.Set(-1.0);
            }
        }
        mine->ResetPropertiesToClassDefaults();
        PlainCopyBelow(plain->GetClassRootProperty(), plain->GetRootProperty());
        ASSERT_EQ(Describe(*mine), Describe(*plain)) << "after the class changed, round " << round;
        TestThing* lateMine = Make<TestThing>(("lateMine" + std::to_string(round)).c_str());
        TestThing* latePlain = Make<TestThing>(("latePlain" + std::to_string(round)).c_str());
        lateMine->ResetPropertiesToClassDefaults();
        PlainCopyBelow(latePlain->GetClassRootProperty(), latePlain->GetRootProperty());
        ASSERT_EQ(Describe(*lateMine), Describe(*latePlain)) << "a new object, round " << round;
    }
}

TEST_P(Histories, CopyBetweenObjectsMatchesThePlainCopy)
{
    std::mt19937 random(static_cast<unsigned>(GetParam()) + 1000u);
    TestThing* from = Make<TestThing>("from");
    TestThing* mine = Make<TestThing>("mine");
    TestThing* plain = Make<TestThing>("plain");
    ExtendClass(from->GetClassRootProperty());
    ZevProperty::Create(from, TestTypes::text, "Extra", "", false).Set(ZevString("extra"));
    for (int i = 0; i < 10; ++i)
        Change(random, {from});
    for (int i = 0; i < 10; ++i)
        Change(random, {mine, plain});
    mine->CopyPropertyValues(*from);
    PlainCopyBelow(from->GetRootProperty(), plain->GetRootProperty());
    EXPECT_EQ(Describe(*mine), Describe(*plain));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Histories, ::testing::Range(0, 24));

TEST_F(ObjectResetTest, ResetOfAFreshObjectChangesNothingButUnequalDefaults)
{
    TestThing* thing = Make<TestThing>("thing");
    ExtendClass(thing->GetClassRootProperty());
    thing->ResetPropertiesToClassDefaults();
    // The second "Dup" (20) is copied onto the first, found by its name; a
    // default that differs from itself is written as the object's own.
    EXPECT_DOUBLE_EQ(thing->FindProperty("Dup").Get<double>(), 20.0);
    EXPECT_EQ(thing->FindProperty("Dup").GetValueInheritType(), 0);
    EXPECT_EQ(thing->FindProperty("NotANumber").GetValueInheritType(), 0);
    EXPECT_EQ(thing->FindProperty("Size").GetValueInheritType(), 1);
    EXPECT_EQ(thing->FindPropertyHierarchical("Group|Inner").GetValueInheritType(), 1);
    EXPECT_EQ(thing->FindProperty("Mode").GetValueInheritType(), 1);
}

TEST_F(ObjectResetTest, RefusedWritesAndReadsAreKeptByTheReset)
{
    for (int refuse = 0; refuse < 3; ++refuse) {
        Recorder* mine = Make<Recorder>("mine");
        Recorder* plain = Make<Recorder>("plain");
        ExtendClass(mine->GetClassRootProperty());
        for (Recorder* recorder : {mine, plain}) {
            recorder->FindPropertyHierarchical("Group|Inner").Set(9.0);
            recorder->FindProperty("Note").Set(ZevString("mine"));
            recorder->refuseWrites = refuse == 1;
            recorder->refuseReads = refuse == 2;
        }
        mine->ResetPropertiesToClassDefaults();
        PlainCopyBelow(plain->GetClassRootProperty(), plain->GetRootProperty());
        for (Recorder* recorder : {mine, plain})
            recorder->refuseReads = recorder->refuseWrites = false;
        EXPECT_EQ(Describe(*mine), Describe(*plain)) << "refuse " << refuse;
        mine->Destroy();
        plain->Destroy();
    }
}

} // namespace
