// Name encodings for files and the ZEV 5 strategy over a scene: repeated
// names counted across the handled classes, namespaces, case masks, and
// names from files that are not well-formed codes left as text.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/processing/zev_renaming_strategy_zev5.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// One row of an encoding table, from the input through to the text and the return value expected.
struct NameCase {
    const char* before;
    const char* after;
    // Expected return value of the encoding. Rows whose text stays the same expect false, so an
    // encoding that reports a change it did not make fails here.
    bool changed;
};

// Runs the encoding over each case, in place.
void ExpectNameCases(bool (*encoding)(ZevString&), const std::vector<NameCase>& cases)
{
    for (const NameCase& test : cases) {
        ZevString name(test.before);
        EXPECT_EQ(encoding(name), test.changed) << test.before;
        EXPECT_STREQ(name.Buffer(), test.after) << test.before;
    }
}

// Binds the two extra arguments so that the call fits the function pointer ExpectNameCases takes.
// The true makes a leading digit count as special, and the string lists the punctuation that may
// stay.
bool EncodeForFiles(ZevString& name) { return ZevRenamingStrategy::EncodeSpecialChars(name, true, "-_."); }

} // namespace

TEST(NameEncodingTest, SpecialCharactersBecomeByteCodes)
{
    // A code is the byte's value in three decimal digits: a space is 32 and becomes ZEVASC032.
    // Coding goes byte by byte, so the two UTF-8 bytes C3 A9 give two codes, 195 and 169. A digit
    // is coded in first place only, which is why the 1 in "-lead_1.x" stays.
    ExpectNameCases(EncodeForFiles, {
                                        {"my name", "myZEVASC032name", true},
                                        {"1abc", "ZEVASC049abc", true},
                                        {"-lead_1.x", "-lead_1.x", false},
                                        {"\xC3\xA9t\xC3\xA9", "ZEVASC195ZEVASC169tZEVASC195ZEVASC169", true},
                                        {"", "", false},
                                    });
    // With the flag false a leading digit is left alone, so nothing changes and the call returns
    // false.
    ZevString digitFirst("1abc");
    EXPECT_FALSE(ZevRenamingStrategy::EncodeSpecialChars(digitFirst, false, "-_."));
    // A null list permits no punctuation at all, so even the hyphen, byte 45, is coded.
    ZevString nothingPermitted("a-b");
    EXPECT_TRUE(ZevRenamingStrategy::EncodeSpecialChars(nothingPermitted, true, nullptr));
    EXPECT_STREQ(nothingPermitted.Buffer(), "aZEVASC045b");
}

TEST(NameEncodingTest, OnlyWellFormedCodesDecode)
{
    // ZEVASC takes three decimal digits for one byte, ZEVCHR five hex digits for a UTF-16 unit
    // that comes out as UTF-8. The values 000, 999 and 10000 (hex) stay as text, as do codes with
    // too few digits or a sign. For the surrogate pair, D83D gives 3D and DE00 gives 200, so 10000
    // + 3D * 400 + 200 = 1F600 in hex, written as four bytes.
    ExpectNameCases(ZevRenamingStrategy::DecodeSpecialChars,
                    {
                        {"myZEVASC032name", "my name", true},
                        {"ZEVASC049abc", "1abc", true},
                        {"ZEVASC195ZEVASC169", "\xC3\xA9", true},
                        {"ZEVCHR00041", "A", true},
                        {"ZEVCHR000e9", "\xC3\xA9", true},
                        // A surrogate pair coded unit by unit is one character.
                        {"ZEVCHR0D83DZEVCHR0DE00", "\xF0\x9F\x98\x80", true},
                        // Only the byte form when both occur.
                        {"ZEVASC065ZEVCHR00042", "AZEVCHR00042", true},
                        {"ZEVASC000", "ZEVASC000", false},
                        {"ZEVASC999", "ZEVASC999", false},
                        {"nameZEVASC1", "nameZEVASC1", false},
                        {"ZEVASC", "ZEVASC", false},
                        {"ZEVASC-12", "ZEVASC-12", false},
                        {"ZEVCHR00000", "ZEVCHR00000", false},
                        {"ZEVCHR10000", "ZEVCHR10000", false},
                        {"ZEVCHR0004", "ZEVCHR0004", false},
                        // The search goes on after a code that stays.
                        {"ZEVASCZEVASC032", "ZEVASC ", true},
                        {"ZEVASC000ZEVASC033", "ZEVASC000!", true},
                        // What was decoded is not read again.
                        {"ZEVASZEVASC067065", "ZEVASC065", true},
                    });
}

TEST(NameEncodingTest, EncodedNamesDecodeBack)
{
    // "ZEV ASC032" is the tricky one: it encodes to "ZEVZEVASC032ASC032", and decoding must stop
    // after the restored space instead of joining "ZEV" with the rest. Return values are not
    // checked because "plain" changes in neither direction.
    for (const char* original : {"my name", "1abc", "a/b\\c:d", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "ZEV ASC032", "plain"}) {
        ZevString name(original);
        EncodeForFiles(name);
        ZevRenamingStrategy::DecodeSpecialChars(name);
        EXPECT_STREQ(name.Buffer(), original);
    }
}

TEST(NameEncodingTest, DuplicateCountsAndParenthesisedNumbersDrop)
{
    // Both forms of count are cut, "_ncl1_" with its digits and a number in parentheses, but a
    // following "_ncl2_" case suffix has to survive for the case decoding. Parentheses count only
    // when they are in order and hold digits alone, so "(1a)" and ")(1" stay.
    ExpectNameCases(ZevRenamingStrategy::DecodeDuplicate, {
                                                              {"Cube_ncl1_3", "Cube", true},
                                                              {"Cube(12)", "Cube", true},
                                                              {"Lamp(3)", "Lamp", true},
                                                              {"Cube(1a)", "Cube(1a)", false},
                                                              {"Lamp(x)", "Lamp(x)", false},
                                                              {"Cube_ncl1_3_ncl2_ul1", "Cube_ncl2_ul1", true},
                                                              {"Cube(2)_ncl2_lu1", "Cube_ncl2_lu1", true},
                                                              {"a)", "a)", false},
                                                              {"ab)(1", "ab)(1", false},
                                                              {"Cube", "Cube", false},
                                                          });
    ZevString name("Cube");
    EXPECT_TRUE(ZevRenamingStrategy::EncodeDuplicate(name, 12));
    EXPECT_STREQ(name.Buffer(), "Cube_ncl1_12");
}

TEST(NameEncodingTest, CaseMasksApplyWithinTheNameAndThirtyTwoBits)
{
    // The number after "ul" or "lu" is a bit mask, with bit 0 for the first letter. In
    // "CUBE_ncl2_ul14", 14 is binary 1110, so letters 1 to 3 are lowered and the C stays. Bit 6 of
    // lu64 lies past the four letters and does nothing. A mask above 32 bits raises no letter; the
    // long row of nines has its low four bits set, so merely cutting it to 32 bits would wrongly
    // give "CUBE".
    ExpectNameCases(ZevRenamingStrategy::DecodeCaseInsensitive,
                    {
                        {"CUBE_ncl2_ul14", "Cube", true},
                        {"cube_ncl2_lu1", "Cube", true},
                        {"cUBE_ncl2_ul14lu1", "Cube", true},
                        {"cube_ncl2_lu64", "cube", true},
                        {"cube_ncl2_lu4294967295", "CUBE", true},
                        {"cube_ncl2_lu4294967296", "cube", true},
                        {"cube_ncl2_lu99999999999999999999999", "cube", true},
                        {"cube_ncl2_", "cube", true},
                        {"cube", "cube", false},
                    });
}

TEST(NameEncodingTest, ClassPrefixIsRemoved)
{
    // The cut is made at the first "::", so later ones remain part of the name. A plain string and
    // a ZevString are both accepted.
    EXPECT_STREQ(ZevRenamingStrategy::NoPrefixName("Model::Cube").Buffer(), "Cube");
    EXPECT_STREQ(ZevRenamingStrategy::NoPrefixName(ZevString("a::b::c")).Buffer(), "b::c");
    EXPECT_STREQ(ZevRenamingStrategy::NoPrefixName("Cube").Buffer(), "Cube");
}

// Gives each test a new scene under the inherited manager, so names from one test cannot raise the
// counts in another.
class RenamingStrategyZev5Test : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }
    // Adds the node under the root at once. Call order matters to the tests, because the node met
    // first keeps its name and later ones get the counts.
    ZevNode* Node(const char* name)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        return node;
    }

    ZevScene* scene = nullptr;
};

TEST_F(RenamingStrategyZev5Test, RepeatedNamesAreCountedAcrossClassesAndDecodeBack)
{
    // A braced list is evaluated left to right, so the array index matches the order in which the
    // nodes are made and therefore counted.
    ZevNode* cubes[3] = {Node("Cube"), Node("Cube"), Node("Cube")};
    ZevNode* lowerCube = Node("cube");
    // Connected to no node, yet still expected to be renamed, so the strategy has to find
    // materials through the scene and not by way of the nodes.
    ZevSurfaceMaterial* material = ZevSurfacePhong::Create(scene, "Cube");

    ZevRenamingStrategyZev5 encoder;
    EXPECT_TRUE(encoder.EncodeScene(scene));
    EXPECT_STREQ(cubes[0]->GetName(), "Cube");
    EXPECT_STREQ(cubes[1]->GetName(), "Cube_ncl1_1");
    EXPECT_STREQ(cubes[2]->GetName(), "Cube_ncl1_2");
    EXPECT_STREQ(lowerCube->GetName(), "cube") << "names are compared with their case";
    EXPECT_STREQ(material->GetName(), "Cube_ncl1_3") << "materials come after nodes";

    // A fresh strategy decodes just as well, since the suffix in each name holds all that is
    // needed and nothing is carried over from the encoder.
    ZevRenamingStrategyZev5 decoder;
    EXPECT_TRUE(decoder.DecodeScene(scene));
    for (ZevNode* cube : cubes)
        EXPECT_STREQ(cube->GetName(), "Cube");
    EXPECT_STREQ(material->GetName(), "Cube");
    EXPECT_FALSE(decoder.DecodeScene(scene)) << "nothing left to decode";
}

TEST_F(RenamingStrategyZev5Test, NamespaceComesFromTheNameAndDecodingEmptiesIt)
{
    ZevNode* arm = Node("Body:Arm");
    ZevNode* lamp = Node("Lamp(3)");
    ZevNode* other = Node("Other");
    other->SetNameSpace(ZevString("Old"));
    ZevNode* coded = Node("myZEVASC032name");

    ZevRenamingStrategyZev5 encoder;
    // False although namespaces change below: the result tells only whether a name was altered,
    // and here all four are distinct.
    EXPECT_FALSE(encoder.EncodeScene(scene));
    EXPECT_STREQ(arm->GetName(), "Body:Arm");
    EXPECT_STREQ(arm->GetNameSpace().Buffer(), "Body");
    // "Other" has no colon, so its namespace is empty and replaces the "Old" set by hand.
    EXPECT_STREQ(other->GetNameSpace().Buffer(), "") << "the record's namespace is stored back";

    ZevRenamingStrategyZev5 decoder;
    // True on account of "Lamp(3)", whose parenthesised number is taken for a duplicate count.
    EXPECT_TRUE(decoder.DecodeScene(scene));
    EXPECT_STREQ(lamp->GetName(), "Lamp");
    EXPECT_STREQ(arm->GetNameSpace().Buffer(), "");
    EXPECT_STREQ(coded->GetName(), "myZEVASC032name") << "special characters are not this strategy's";
}

TEST_F(RenamingStrategyZev5Test, CleanUpForgetsTheNamesMet)
{
    ZevRenamingStrategyZev5 strategy;
    ZevObjectName first("Cube");
    EXPECT_FALSE(strategy.EncodeString(first, false));
    ZevObjectName second("Cube");
    EXPECT_TRUE(strategy.EncodeString(second, false));
    EXPECT_STREQ(second.GetCurrentName(), "Cube_ncl1_1");
    // Without this call the third "Cube" would be the second repeat and become "Cube_ncl1_2".
    strategy.CleanUp();
    ZevObjectName third("Cube");
    EXPECT_FALSE(strategy.EncodeString(third, false));
    EXPECT_STREQ(third.GetCurrentName(), "Cube");
}

namespace {

// The names met as the strategy first kept them: one sorted array allowing
// equal names, searched in binary. When a generated name equals one met
// before, the array holds both, and which one a later lookup meets decides
// the count written.
std::vector<std::string> RenamedThroughSortedArray(const std::vector<std::string>& names)
{
    // A name as it was given out, with the number of repeats met since.
    struct Entry {
        ZevString name;
        int count;
    };
    ZevSortedNameMap met(20);
    // Keeps "Cube" and "cube" apart, as the strategy does.
    met.SetCaseSensitive(true);
    // The map holds bare pointers, so the entries are allocated one by one and stay at their
    // addresses while this vector grows.
    std::vector<std::unique_ptr<Entry>> entries;
    std::vector<std::string> renamed;
    for (const std::string& name : names) {
        ZevString current(name.c_str());
        if (auto* entry = static_cast<Entry*>(met.Find(current))) {
            // The count goes up before it is written, so the second "Cube" becomes "Cube_ncl1_1"
            // and the third "Cube_ncl1_2".
            entry->count += 1;
            current = entry->name;
            ZevRenamingStrategy::EncodeDuplicate(current, entry->count);
        }
        // Every name given out is added with a count of its own, renamed or not. After "Cube",
        // "Cube_ncl1_1", "Cube" the array therefore holds "Cube_ncl1_1" twice.
        entries.push_back(std::make_unique<Entry>(Entry{current, 0}));
        met.Add(current, entries.back().get());
        renamed.emplace_back(current.Buffer());
    }
    return renamed;
}

} // namespace

TEST_F(RenamingStrategyZev5Test, ManyRepeatedAndClashingNamesAreCountedAsBySortedArray)
{
    // Names whose counted forms clash with names of their own, so the names
    // met hold equal entries, mixed with plain repeats and other names.
    const std::vector<std::string> pool = {"Cube",           "Cube_ncl1_1", "Cube_ncl1_2", "Cube_ncl1_1_ncl1_1",
                                           "Cube_ncl1_3",    "A",           "A_ncl1_1",    "Zed",
                                           "cube",           "Cube_ncl1_10", "B_ncl1_1",   "B"};
    // The short run has 40 pool names and 6 fillers, the long one 3000 and 429, so the lookup is
    // compared on small and large sets.
    for (int rounds : {40, 3000}) {
        std::vector<std::string> names;
        uint32_t state = 12345u + static_cast<uint32_t>(rounds);
        for (int i = 0; i < rounds; ++i) {
            // A linear congruential step that wraps at 32 bits. The sequence is the same on each
            // run, so a failure can be repeated.
            state = state * 1664525u + 1013904223u;
            // The upper half of the state is used because the low bits of such a generator repeat
            // after short periods.
            names.push_back(pool[(state >> 16) % pool.size()]);
            // Each filler name occurs once, so it is never renamed and only enlarges the set being
            // searched.
            if (i % 7 == 0)
                names.push_back("Filler" + std::to_string(i));
        }
        const std::vector<std::string> expected = RenamedThroughSortedArray(names);
        ZevRenamingStrategyZev5 strategy;
        std::set<std::string> distinct;
        for (size_t i = 0; i < names.size(); ++i) {
            ZevObjectName name(names[i].c_str());
            strategy.EncodeString(name, false);
            // Stops at the first difference, since each later count depends on the names kept
            // before it.
            ASSERT_EQ(std::string(name.GetCurrentName()), expected[i]) << "name " << i << " of " << rounds;
            distinct.insert(expected[i]);
        }
        // Equal entries were met: some renamed names came out twice.
        EXPECT_LT(distinct.size(), names.size()) << rounds;
    }
}
