// Export name-clash renaming: unique suffixes, reversible clash tags over a
// scene, and namespace clashes.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/io/zev_name_clash_renamer.h"
#include "scene/io/zev_scene_name_renamer.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// The record is new on each call but the renamer is not, so a name passed twice to one renamer may
// come back changed the second time. Decoding renamers go through here too, as the direction is
// set in the renamer.
std::string EncodedBy(ZevNameClashRenamer& renamer, const char* name)
{
    ZevObjectName record(name);
    renamer.Rename(record);
    return record.GetCurrentName();
}

TEST(UniqueNameRenamerTest, RepeatedNamesGetTheNextCount)
{
    ZevUniqueNameRenamer renamer;
    std::vector<std::string> names;
    // Counting goes by the names that come in. The first A stays, the second becomes A1, the
    // incoming A1 is met for the first time and stays, and the third A becomes A2.
    for (const char* name : {"A", "A", "A1", "A", ""}) {
        ZevObjectName record(name);
        renamer.Rename(record);
        names.emplace_back(record.GetCurrentName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A1", "A1", "A2", ""}));

    // The clone belongs to the caller and goes back through ZevNameRenamer::Destroy. Rename
    // returns false when it leaves a name as it is, which shows here that the clone does not know
    // the A counted above.
    ZevNameRenamer* clone = renamer.Clone();
    ASSERT_NE(clone, nullptr);
    ZevObjectName fresh("A");
    EXPECT_FALSE(clone->Rename(fresh)) << "a clone starts empty";
    ZevNameRenamer::Destroy(clone);
    // Clearing forgets the counts, so A is a first name again.
    renamer.Clear();
    ZevObjectName again("A");
    EXPECT_FALSE(renamer.Rename(again));
}

TEST(NameClashRenamerTest, EncodingReplacesCharactersAndFindsTheNamespace)
{
    ZevNameClashRenamer renamer(ZevNameClashRenamer::eEncode, false);
    renamer.SetClashMode(ZevNameClashRenamer::eNumberingPass);
    EXPECT_EQ(EncodedBy(renamer, "a b!c"), "a_b_c");
    // The separator survives the character replacement, and the part before it is recorded as the
    // namespace.
    ZevObjectName spaced("ns:obj");
    renamer.Rename(spaced);
    EXPECT_STREQ(spaced.GetCurrentName(), "ns:obj");
    EXPECT_STREQ(spaced.GetNameSpace(), "ns");
    // Replacement works on bytes: each accented letter is two bytes in UTF-8 and gives two
    // underscores.
    EXPECT_EQ(EncodedBy(renamer, "\xC3\xA9t\xC3\xA9"), "__t__");
    EXPECT_EQ(EncodedBy(renamer, ""), "");
    EXPECT_EQ(EncodedBy(renamer, ""), "_ncl1_1");

    // Replacement of other characters is off here, so it is the target symbol that turns the colon
    // into an underscore, and the leading digit gets an underscore in front: "1:mesh" becomes
    // "_1_mesh".
    ZevNameClashRenamer digits(ZevNameClashRenamer::eEncode, false);
    digits.SetCaseSensitive(true);
    digits.SetReplaceNonAlphanumeric(false);
    digits.SetPrefixLeadingDigit(true);
    digits.SetTargetSymbol("_");
    EXPECT_EQ(EncodedBy(digits, "1:mesh"), "_1_mesh");

    // A target holding the source is replaced once, not forever.
    ZevNameClashRenamer doubling(ZevNameClashRenamer::eEncode, false);
    doubling.SetTargetSymbol("::");
    EXPECT_EQ(EncodedBy(doubling, "a:b"), "a::b");
}

TEST(NameClashRenamerTest, DecodingUndoesTheTagsOfAnyInput)
{
    struct Case {
        const char* encoded;
        const char* decoded;
    };
    // The number after ul or lu is a set of bits, the lowest for the first letter: ul1 lowers the
    // B of Box, and lu4294967295 has all 32 bits set and raises the whole of abc. A number too
    // large to hold changes no letter, but its tag still goes. Bracketed digits before a count tag
    // go with it; brackets around anything else keep the tag and become underscores. A tag with no
    // name before it stays.
    const Case cases[] = {
        {"Box_ncl2_ul1", "box"},
        {"Box_ncl1_3", "Box"},
        {"Part(12)_ncl1_2", "Part"},
        {"Lamp(x)_ncl1_2", "Lamp_x__ncl1_2"},
        {"_ncl1_5", "_ncl1_5"},
        {"bOX_ncl2_lu6", "bOX"},
        {"Box_ncl2_ul99999999999999999999999", "Box"},
        {"Box_ncl1_999999999999999999999999999", "Box"},
        {"abc_ncl2_lu4294967295", "ABC"},
        {"", ""},
        {"a b", "a_b"},
    };
    for (const Case& c : cases) {
        // A renamer for each case, so that no name met earlier affects the next.
        ZevNameClashRenamer renamer(ZevNameClashRenamer::eDecode, false);
        EXPECT_EQ(EncodedBy(renamer, c.encoded), c.decoded) << c.encoded;
    }
    ZevNameClashRenamer renamer(ZevNameClashRenamer::eDecode, false);
    ZevObjectName spaced("ns:Box_ncl1_1");
    renamer.Rename(spaced);
    EXPECT_STREQ(spaced.GetCurrentName(), "ns:Box");
    EXPECT_STREQ(spaced.GetNameSpace(), "ns");
    // The renamer also keeps the namespace it found, apart from the record.
    EXPECT_STREQ(renamer.GetNameSpacePrefix().Buffer(), "ns");
    // This renamer cannot be cloned and returns null, unlike ZevUniqueNameRenamer above.
    EXPECT_EQ(renamer.Clone(), nullptr);
}

class SceneNameRenamerTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the scene is created in its manager.
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }
    // The name must already carry the namespace, as in "x:y:b" with "x:y"; nothing here joins the
    // two. Without a parent the node goes below the scene's root, after the nodes added before it.
    ZevNode* AddNamed(const char* name, const char* nameSpace, ZevNode* parent = nullptr)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        node->SetNameSpace(nameSpace);
        (parent ? parent : scene->GetRootNode())->AddChild(node);
        return node;
    }

    // The test of deep chains replaces this with a scene of its own, and AddNamed adds to
    // whichever scene is set.
    ZevScene* scene = nullptr;
};

TEST_F(SceneNameRenamerTest, KindThreeTagsCaseAndDuplicatesAndKindSevenUndoesThem)
{
    // The first Box keeps its name. The second node differs only in case, so it takes the first
    // spelling and a tag saying that letter 0 was lower case. The third is an exact repeat and
    // takes a count.
    ZevNode* nodes[] = {AddNamed("Box", ""), AddNamed("box", ""), AddNamed("Box", "")};
    ZevSceneNameRenamer(scene).RenameFor(3);
    EXPECT_STREQ(nodes[0]->GetName(), "Box");
    EXPECT_STREQ(nodes[1]->GetName(), "Box_ncl2_ul1");
    EXPECT_STREQ(nodes[2]->GetName(), "Box_ncl1_1");

    ZevSceneNameRenamer(scene).RenameFor(7);
    EXPECT_STREQ(nodes[0]->GetName(), "Box");
    EXPECT_STREQ(nodes[1]->GetName(), "box");
    EXPECT_STREQ(nodes[2]->GetName(), "Box");

    ZevSceneNameRenamer(scene).RenameFor(5);
    EXPECT_STREQ(nodes[1]->GetName(), "box") << "an unknown kind does nothing";
    // A null scene is accepted; the check is simply that the call returns.
    ZevSceneNameRenamer(nullptr).RenameFor(3);
}

TEST_F(SceneNameRenamerTest, NamespacePartsMetAgainAreTaggedBelowTheFirstPart)
{
    ZevNode* first = AddNamed("y:first", "y");
    // Its y was already met in the first node and stands below the first part x, so it is tagged.
    // The child shares its parent's namespace and gets the same tag, not a new number. In "y:d"
    // the y is the first part and stays.
    ZevNode* clashing = AddNamed("x:y:b", "x:y");
    ZevNode* child = AddNamed("x:y:c", "x:y", clashing);
    ZevNode* alone = AddNamed("y:d", "y");
    ZevNode* parent = AddNamed("a:p", "a");
    ZevNode* underParent = AddNamed("a:y:e", "a:y", parent);

    ZevNameClashRenamer renamer(ZevNameClashRenamer::eEncode, false);
    EXPECT_TRUE(renamer.ResolveNameSpaceClashes(scene->GetRootNode(), true));
    EXPECT_STREQ(first->GetName(), "y:first");
    EXPECT_STREQ(clashing->GetName(), "x:y_NSclash1:b");
    // The stored namespace has to change together with the name, since the two are held
    // separately.
    EXPECT_STREQ(clashing->GetNameSpace().Buffer(), "x:y_NSclash1");
    EXPECT_STREQ(child->GetName(), "x:y_NSclash1:c");
    EXPECT_STREQ(alone->GetName(), "y:d");
    EXPECT_STREQ(underParent->GetName(), "a:y:e");

    EXPECT_TRUE(renamer.DecodeNameSpaceClashes(scene->GetRootNode()));
    EXPECT_STREQ(clashing->GetName(), "x:y:b");
    EXPECT_STREQ(child->GetName(), "x:y:c");
    EXPECT_STREQ(child->GetNameSpace().Buffer(), "x:y");
    // False here means that no tag was left to take off.
    EXPECT_FALSE(renamer.DecodeNameSpaceClashes(scene->GetRootNode()));

    // A tag with no separator after it stops the decoding of that branch.
    ZevNode* broken = AddNamed("q_NSclash3", "");
    EXPECT_FALSE(renamer.DecodeNameSpaceClashes(broken));
    EXPECT_STREQ(broken->GetName(), "q_NSclash3");
}

// Tags are namespace parts too: a node may already hold a part that a tag
// gives later, and the list then holds that part twice. The part met first
// keeps counting its clashes.
TEST_F(SceneNameRenamerTest, TaggedPartsCountOnFromThePartMetFirst)
{
    struct Case {
        const char* name;
        const char* nameSpace;
        const char* renamed;
    };
    // The nodes are siblings and are met in this order. The y of n1 counts n2 as clash 1 and n5 as
    // clash 2. That second tag equals the part n4 brought, so y_NSclash2 is then listed twice; n6
    // and n7 both count on n4's entry and get 1 and 2. Parts are compared with their case, so Y
    // does not clash with y.
    const Case cases[] = {
        {"y:n1", "y", "y:n1"},
        {"x:y:n2", "x:y", "x:y_NSclash1:n2"},
        {"w:y_NSclash1:n3", "w:y_NSclash1", "w:y_NSclash1_NSclash1:n3"},
        {"t:y_NSclash2:n4", "t:y_NSclash2", "t:y_NSclash2:n4"},
        {"s:y:n5", "s:y", "s:y_NSclash2:n5"},
        {"r:y_NSclash2:n6", "r:y_NSclash2", "r:y_NSclash2_NSclash1:n6"},
        {"q:y_NSclash2:n7", "q:y_NSclash2", "q:y_NSclash2_NSclash2:n7"},
        {"p:Y:n8", "p:Y", "p:Y:n8"},
    };
    // Kept in the order of the cases, because the check below pairs them by index.
    std::vector<ZevNode*> nodes;
    for (const Case& c : cases)
        nodes.push_back(AddNamed(c.name, c.nameSpace));
    ZevNameClashRenamer renamer(ZevNameClashRenamer::eEncode, false);
    EXPECT_TRUE(renamer.ResolveNameSpaceClashes(scene->GetRootNode(), true));
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_STREQ(nodes[i]->GetName(), cases[i].renamed) << cases[i].name;
}

// The parts of a node's ancestors are no clash for it; once a branch is
// left, its parts clash again below the first part of a later node.
TEST_F(SceneNameRenamerTest, AncestorPartsCountOnlyWithinTheirBranch)
{
    // In the first branch p and q repeat only parts of ancestors, so nothing is tagged. Back at
    // the root, b1 meets q again and gets clash 1, which b2 below it shares. With that branch
    // left, c1 is the second clash of q.
    ZevNode* a1 = AddNamed("p:a1", "p");
    ZevNode* a2 = AddNamed("q:p:a2", "q:p", a1);
    ZevNode* a3 = AddNamed("r:p:q:a3", "r:p:q", a2);
    ZevNode* b1 = AddNamed("r:q:b1", "r:q");
    ZevNode* b2 = AddNamed("s:q:b2", "s:q", b1);
    ZevNode* c1 = AddNamed("p:q:c1", "p:q");
    const std::pair<ZevNode*, const char*> expected[] = {
        {a1, "p:a1"},
        {a2, "q:p:a2"},
        {a3, "r:p:q:a3"},
        {b1, "r:q_NSclash1:b1"},
        {b2, "s:q_NSclash1:b2"},
        {c1, "p:q_NSclash2:c1"},
    };
    ZevNameClashRenamer renamer(ZevNameClashRenamer::eEncode, false);
    EXPECT_TRUE(renamer.ResolveNameSpaceClashes(scene->GetRootNode(), true));
    for (const auto& [node, name] : expected)
        EXPECT_STREQ(node->GetName(), name);
}

// Counts the blocks taken while it lives, passing each request on to the
// handlers it found.
class CountingHooks {
public:
    // The found handlers are saved before the own ones are set, because these pass each request on
    // through the saved state. Only one object may live at a time: a second would save the first
    // one's handlers as its own targets, and they would call themselves without end.
    CountingHooks()
    {
        // An empty slot means the C library.
        State() = {ZevGetMallocHandler() ? ZevGetMallocHandler() : ZevMallocDefault,
                   ZevGetCallocHandler() ? ZevGetCallocHandler() : ZevCallocDefault,
                   ZevGetReallocHandler() ? ZevGetReallocHandler() : ZevReallocDefault, 0};
        ZevSetMallocHandler(Malloc);
        ZevSetCallocHandler(Calloc);
        ZevSetReallocHandler(Realloc);
    }
    // A slot that was empty gets the default handler back, not an empty slot.
    ~CountingHooks()
    {
        ZevSetMallocHandler(State().malloc);
        ZevSetCallocHandler(State().calloc);
        ZevSetReallocHandler(State().realloc);
    }
    // A copy would put the handlers back when it ends, while the first object is still counting.
    CountingHooks(const CountingHooks&) = delete;
    CountingHooks& operator=(const CountingHooks&) = delete;
    long long Count() const { return State().count; }

private:
    struct Saved {
        ZevMallocHandler malloc;
        ZevCallocHandler calloc;
        ZevReallocHandler realloc;
        long long count;
    };
    // The handlers are plain functions with no object to reach, so the state is static. The count
    // is an ordinary number, so the counted work has to stay on one thread.
    static Saved& State()
    {
        static Saved saved{};
        return saved;
    }
    // Freed blocks are not subtracted: the count is of requests made, and a resize counts as one.
    static void* Malloc(size_t size) { return ++State().count, State().malloc(size); }
    static void* Calloc(size_t count, size_t size) { return ++State().count, State().calloc(count, size); }
    static void* Realloc(void* block, size_t size) { return ++State().count, State().realloc(block, size); }
};

// A chain whose every node repeats its parent's part and the top node's:
// none of them clashes, and the blocks the pass takes grow with the nodes,
// not with the nodes times the depth.
TEST_F(SceneNameRenamerTest, DeepChainsResolveWithoutWalkingUpEachNode)
{
    auto resolve = [this](int depth) {
        scene = ZevScene::Create(manager, ("chain" + std::to_string(depth)).c_str());
        ZevNode* top = AddNamed("s0:n0", "s0");
        std::vector<std::string> names{"s0:n0"};
        ZevNode* parent = top;
        for (int i = 1; i < depth; ++i) {
            // Node 5 gets the namespace "s5:s4:s0": a part of its own, its parent's first part,
            // and the top node's part.
            const std::string nameSpace =
                "s" + std::to_string(i) + ":s" + std::to_string(i - 1) + ":s0";
            names.push_back(nameSpace + ":n" + std::to_string(i));
            parent = AddNamed(names.back().c_str(), nameSpace.c_str(), parent);
        }
        // Comes after the whole chain and outside it, so its s0 does clash. The number 1 shows
        // that no node in the chain used up a count.
        ZevNode* after = AddNamed("t:s0:x", "t:s0");
        long long blocks = 0;
        {
            // The block limits the counting to the renamer and its pass, so building the nodes is
            // not counted. The renamer is declared second and so ends while the hooks are still
            // set.
            CountingHooks counting;
            ZevNameClashRenamer renamer(ZevNameClashRenamer::eEncode, false);
            EXPECT_TRUE(renamer.ResolveNameSpaceClashes(scene->GetRootNode(), true));
            blocks = counting.Count();
        }
        EXPECT_STREQ(after->GetName(), "t:s0_NSclash1:x");
        int i = 0;
        // Follows the first child down; comparing i with the depth afterwards shows that no node
        // was missed.
        for (ZevNode* node = top; node; node = node->GetChildCount() ? node->GetChild(0) : nullptr, ++i)
            EXPECT_EQ(node->GetName(), names[i]);
        EXPECT_EQ(i, depth);
        return blocks;
    };
    const long long shallow = resolve(200);
    const long long deep = resolve(1600);
    // The deep chain has 8 times the nodes, so growth with the nodes gives about 8 times the
    // blocks and stays under 10. Growth with nodes times depth would give about 64 times.
    EXPECT_LT(deep, 10 * shallow) << "200 nodes took " << shallow << " blocks, 1,600 took " << deep;
}

} // namespace
