// Name lookups through indexes: an instance answers through its class
// table's lasting index (with its own definitions beside it when it has
// some), an index is built only when a lookup needs it, and removing the
// first of two properties of one name leaves the second findable. Each answer must be the one a walk over
// the children gives: the first, lowest child of that name; a class's
// lookup of a property it made unchanged gives it too, or nothing.

#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_property_handle.h"
#include "scene/core/zev_property_table.h"
#include "scene/core/zev_property_types.h"

#include "property_test_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using PropertyNameLookup = PropertyTestScope;

bool EqualIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char ca = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char cb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

// The first child of `parent` of that name, by walking the children.
int WalkFind(const ZevPropertyHandle& parent, const char* name, bool caseSensitive)
{
    for (ZevPropertyHandle child = parent.GetChild(); child.IsValid(); child = child.GetSibling()) {
        const char* childName = child.GetName();
        if (caseSensitive ? std::strcmp(childName, name) == 0 : EqualIgnoringCase(childName, name))
            return child.GetId();
    }
    return -1;
}

const char* const kNames[] = {"Size", "size", "Mode", "Dup", "Leaf", "Other"};

constexpr uint32_t kStatic = ZevPropertyFlags::kStatic;

// Whether the table holds a definition of its own for any id.
bool OwnsDefinitions(const ZevPropertyHandle& table)
{
    const int limit = table.GetTable()->MaxId();
    for (int id = 0; id < limit; ++id) {
        const ZevPropertyTableEntry* own = table.GetTable()->GetOwnEntry(id);
        if (own && own->definition)
            return true;
    }
    return false;
}

TEST_F(PropertyNameLookup, LookupsThroughIndexesAnswerAsTheWalkOverRandomHistories)
{
    for (unsigned seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        ZevPropertyHandle number = ZevPropertyHandle::Create("Number", eZevTypeDouble);
        ZevPropertyHandle classRoot = ZevPropertyHandle::Create("Thing", eZevTypeUndefined);
        std::vector<ZevPropertyHandle> classProperties;
        // Classes make their properties static.
        auto addToClass = [&](const char* name) {
            classProperties.push_back(classRoot.Add(name, number));
            classProperties.back().SetFlag(kStatic, true);
        };
        for (const char* name : kNames)
            addToClass(name);
        // The lasting index a class table keeps once it has instances.
        classRoot.BeginNameIndex();
        ZevPropertyHandle instance = ZevPropertyHandle::Create(classRoot);
        ZevPropertyHandle other = ZevPropertyHandle::Create(classRoot);
        bool instanceIndexOpen = false;
        char reused[16];
        const std::vector<const char*> literalOrder(std::begin(kNames), std::end(kNames));
        std::vector<const char*> order = literalOrder;
        for (int step = 0; step < 60; ++step) {
            const char* name = kNames[random() % (sizeof kNames / sizeof kNames[0])];
            // The class changes while the instance's index is open too: an
            // instance with definitions of its own answers through the
            // class's index then, so what the class adds or removes shows.
            const unsigned action = random() % 8;
            switch (action) {
            case 0:
                addToClass(name);
                break;
            case 1:
                // Not one the instance holds something of its own for: a
                // removal from the class leaves that behind, which no walk
                // or index agrees on.
                if (classProperties.size() > 1) {
                    const std::size_t at = random() % classProperties.size();
                    const int id = classProperties[at].GetId();
                    if (instance.GetTable()->GetOwnEntry(id) || other.GetTable()->GetOwnEntry(id))
                        break;
                    classProperties[at].Destroy();
                    classProperties.erase(classProperties.begin() + static_cast<long>(at));
                }
                break;
            case 2:
                // A property of the instance's own: its lookups leave the
                // class index.
                instance.Add(name, number);
                break;
            case 3:
                if (!classProperties.empty()) {
                    const int id = classProperties[random() % classProperties.size()].GetId();
                    instance.GetTable()->SetDefinitionInheritType(id, random() % 2 ? eZevOverride : eZevInherit);
                }
                break;
            case 4:
                if (instanceIndexOpen)
                    instance.EndNameIndex();
                else
                    instance.BeginNameIndex();
                instanceIndexOpen = !instanceIndexOpen;
                break;
            case 5:
                // The flag a class's construction checks, on the class or
                // on an instance.
                if (!classProperties.empty()) {
                    const int id = classProperties[random() % classProperties.size()].GetId();
                    const ZevPropertyHandle& table = random() % 2 ? classRoot : random() % 2 ? instance : other;
                    table.GetTable()->SetFlag(id, kStatic, random() % 3 != 0);
                }
                break;
            default:
                break;
            }
            SCOPED_TRACE(step);
            for (const char* lookup : kNames) {
                int which = 0;
                for (const ZevPropertyHandle& table : {instance, other, classRoot}) {
                    SCOPED_TRACE(which++);
                    // Case-blind lookups walk unless the table has an index
                    // of its own, which answers as case-sensitive ones do.
                    EXPECT_EQ(table.Find(lookup, true).GetId(), WalkFind(table, lookup, true)) << lookup;
                    // Names read from a file come in buffers of their own,
                    // one buffer holding one name after another.
                    std::strcpy(reused, lookup);
                    EXPECT_EQ(table.Find(reused, true).GetId(), WalkFind(table, lookup, true)) << lookup;
                    if (!table.GetTable()->HasNameIndex()) {
                        EXPECT_EQ(table.Find(lookup, false).GetId(), WalkFind(table, lookup, false)) << lookup;
                    }
                }
            }
            // A class's lookups of what it made: the literals in one order,
            // then one buffer holding each name in turn, mostly in the order
            // of the last round, as objects of one class look them up.
            if (random() % 4 == 0)
                std::shuffle(order.begin(), order.end(), random);
            for (const bool buffered : {false, true}) {
                for (const char* lookup : buffered ? order : literalOrder) {
                    std::strcpy(reused, lookup);
                    const char* text = buffered ? reused : lookup;
                    int which = 0;
                    for (const ZevPropertyHandle& table : {instance, other}) {
                        SCOPED_TRACE(which++);
                        const int walked = WalkFind(table, lookup, true);
                        const bool unchanged = walked != -1 && !table.GetTable()->GetOwnEntry(walked) &&
                                               (table.GetTable()->GetFlags(walked) & kStatic) != 0;
                        const int expected = !OwnsDefinitions(table) && unchanged ? walked : -1;
                        const int found = table.GetTable()->FindUnchangedClassChild(0, text, kStatic);
                        // An index of the instance's own, built while it held
                        // definitions, answers instead of the class.
                        if (!(table == instance && instanceIndexOpen && found == -1)) {
                            EXPECT_EQ(found, expected) << lookup;
                        }
                    }
                }
            }
        }
        if (instanceIndexOpen)
            instance.EndNameIndex();
        other.Destroy();
        instance.Destroy();
        classRoot.Destroy();
        number.Destroy();
    }
}

// Readers look names up in buffers of their own, one after another: the
// index answers them by the text, with enough names that many share a
// slot of its memo, the same names under two parents, and names added
// twice (the first answers) or removed between the lookups.
TEST_F(PropertyNameLookup, NamesInBuffersOfTheirOwnAnswerAsTheWalkOverRandomHistories)
{
    constexpr int kNameCount = 800;
    std::mt19937 random(7);
    ZevPropertyHandle number = ZevPropertyHandle::Create("Number", eZevTypeDouble);
    ZevPropertyHandle root = ZevPropertyHandle::Create("Thing", eZevTypeUndefined);
    root.BeginNameIndex();
    const ZevPropertyHandle group = root.Add("Group", number);
    const ZevPropertyHandle parents[] = {root, group};
    std::vector<ZevPropertyHandle> added[2];
    auto nameOf = [](int n) { return "n" + std::to_string(n); };
    auto add = [&](int parent) {
        const std::string name = nameOf(static_cast<int>(random() % kNameCount));
        added[parent].push_back(parents[parent].Add(name.c_str(), number));
    };
    for (int i = 0; i < kNameCount; ++i) {
        add(0);
        add(1);
    }
    char buffer[16];
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        for (int change = 0; change < 20; ++change) {
            const int parent = static_cast<int>(random() % 2);
            if (random() % 2 == 0 || added[parent].empty()) {
                add(parent);
            } else {
                const std::size_t at = random() % added[parent].size();
                ASSERT_TRUE(added[parent][at].Destroy());
                added[parent].erase(added[parent].begin() + static_cast<long>(at));
            }
        }
        // Some names asked for were never added.
        for (int lookup = 0; lookup < 300; ++lookup) {
            const std::string name = nameOf(static_cast<int>(random() % (kNameCount + kNameCount / 4)));
            std::strcpy(buffer, name.c_str());
            for (const ZevPropertyHandle& parent : parents)
                ASSERT_EQ(parent.Find(buffer, true).GetId(), WalkFind(parent, name.c_str(), true)) << name;
        }
    }
    root.EndNameIndex();
    root.Destroy();
    number.Destroy();
}

TEST_F(PropertyNameLookup, RemovingTheFirstOfTwoNamesakesLeavesTheSecondFindable)
{
    ZevPropertyHandle number = ZevPropertyHandle::Create("Number", eZevTypeDouble);
    ZevPropertyHandle root = ZevPropertyHandle::Create();
    root.BeginNameIndex();
    ZevPropertyHandle first = root.Add("Dup", number);
    const ZevPropertyHandle second = root.Add("Dup", number);
    EXPECT_EQ(root.Find("Dup", true).GetId(), first.GetId());
    ASSERT_TRUE(first.Destroy());
    EXPECT_EQ(root.Find("Dup", true).GetId(), second.GetId());
    root.EndNameIndex();
    root.Destroy();
    number.Destroy();
}

} // namespace
