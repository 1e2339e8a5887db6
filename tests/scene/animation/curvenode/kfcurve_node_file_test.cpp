// Curve-node trees through "Channel" fields: the memory tree and a real
// ASCII scene file.

#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"
#include "scene/core/zev_memory_field_file.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "tests/scene/animation/curvenode/curve_node_test_support.h"
#include "tests/scene/core/scratch_folder.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A memory tree that reports a section version.
class VersionedMemoryFieldFile : public ZevMemoryFieldFile {
public:
    // The base takes false for its binary flag, so this tree uses the ASCII form; the last test's
    // store loop passes the same flag by name.
    explicit VersionedMemoryFieldFile(int version) : ZevMemoryFieldFile(false), mVersion(version) {}
    int GetCurrentSectionVersion() const override { return mVersion; }

private:
    int mVersion;
};

// A rotation node "Rotation" with X, Y, Z keyed leaves (and W with four).
CurveNodePtr RotationWithChannels(int channelCount)
{
    CurveNodePtr rotation(KFCurveNode::Create("Rotation", KFCurveNodeTypes::LclRotation));
    const char* names[] = {"X", "Y", "Z", "W"};
    // Channel i gets the value i at time 0 and 10 + i at time 1, so Y (i = 1) holds 1 and 11 and a
    // swapped channel shows in its values. channelCount must not exceed 4, the length of names.
    for (int i = 0; i < channelCount; ++i)
        rotation->AddChild(KeyedLeaf(names[i], {{0.0, float(i)}, {1.0, float(10 + i)}}));
    return rotation;
}

// The defaults are a full store without user names. The field name "Channel" must stay as it is,
// since CountInFirstChannel and the handwritten trees use the same one. The last argument is the
// key version, the place where the last test passes KFCurve::kKeyVersion.
void StoreForFile(KFCurveNode& node, ZevFieldFile& file, bool onlyDefaults = false, bool omitUserNames = true)
{
    node.ZevStore(&file, onlyDefaults, true, omitUserNames, "Channel", true, 4005);
}

// Counts fields of that name inside the first "Channel" field's block.
int CountInFirstChannel(ZevMemoryFieldFile& file, const char* name)
{
    // A file that was just written stands at its end, so it goes back to the start first. The
    // result -1 means there was no channel block to look into, which keeps it apart from a real
    // count of 0.
    file.Rewind();
    if (!file.FieldReadBegin("Channel") || !file.FieldReadBlockBegin())
        return -1;
    const int count = file.FieldGetInstanceCount(name);
    file.FieldReadBlockEnd();
    file.FieldReadEnd();
    return count;
}

// The name goes in ahead of the block, and the block holds nothing but "Default". A leaf without
// keys returns that number from GetValue after the read, which is how the tests tell the channels
// apart.
void WriteChannel(ZevFieldFile& file, const char* name, float defaultValue)
{
    file.FieldWriteBegin("Channel");
    file.FieldWriteString(name);
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedFloat("Default", defaultValue);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

} // namespace

using KFCurveNodeFileTest = CurveNodeTest;

TEST_F(KFCurveNodeFileTest, RotationWrittenShortInAsciiFileIsFoundByTypeAndGetsEulerLayer)
{
    CurveNodePtr model(KFCurveNode::Create("Model", nullptr));
    CurveNodePtr source = RotationWithChannels(3);
    // The layer type is 0 before the store, so the Euler type checked at the end can only come
    // from storing and reading.
    ASSERT_EQ(0, source->GetLayerType());
    // The tree owns the node from here on, and source is empty after release, so it must not be
    // used below.
    model->AddChild(source.release());

    ScratchFolder folder;
    const std::string path = folder.Sub("channels.zev");
    {
        // The writer lives in its own scope and is closed there, so the whole text is on disk
        // before it is read as plain text and opened again.
        ZevStreamFieldFile file;
        ZevFileHeaderInfo info;
        info.mFileVersion = 6100;
        ASSERT_TRUE(file.Create(path.c_str(), nullptr, false, false, &info)) << file.GetStatus().GetErrorText();
        StoreForFile(*model, file);
        ASSERT_TRUE(file.Close());
    }
    const std::string text = ScratchFolder::ReadFile(path);
    // The quotes make this a search for the whole name: "R" must stand in the file as a string of
    // its own, and the long name must not appear as one anywhere.
    EXPECT_NE(std::string::npos, text.find("\"R\"")) << text;
    EXPECT_EQ(std::string::npos, text.find("\"Rotation\""));

    // The reader's tree names the rotation differently: "R" finds it by type.
    CurveNodePtr target(KFCurveNode::Create("Model", nullptr));
    // A plain pointer is enough, because target owns the node after AddChild and outlives each use
    // of it below.
    KFCurveNode* rotation = KFCurveNode::CreateWithChannels(KFCurveNodeTypes::LclRotation, "Lcl Rotation");
    rotation->CreateCurves();
    target->AddChild(rotation);
    // Set to 0 right before the read, so that EulerRotation afterwards is the work of
    // ZevRetrieveSelf and not of CreateWithChannels.
    rotation->SetLayerType(0);
    ZevStreamFieldFile file;
    ASSERT_TRUE(file.OpenFile(path.c_str())) << file.GetStatus().GetErrorText();
    ASSERT_TRUE(target->ZevRetrieveSelf(&file, false, false, false));
    file.Close();
    // The count alone does not prove the match, since an unmatched channel would be skipped here
    // and leave one child as well. The layer type and the keys of Y do.
    ASSERT_EQ(1, target->GetChildCount());
    EXPECT_EQ(KFCurveNodeLayerType::EulerRotation, rotation->GetLayerType());
    // Child 1 is Y, whose second key was written as 10 + 1 = 11.
    KFCurve* y = rotation->GetChild(1)->GetCurve();
    ASSERT_EQ(2, y->KeyGetCount());
    EXPECT_FLOAT_EQ(11.0f, y->KeyGetValue(1));
}

TEST_F(KFCurveNodeFileTest, RotationLayerTypeFollowsChildCount)
{
    struct Case {
        int channels;
        int storedLayerType;
        int expected;
    };
    // Three channels stored with type 0 come back as 2, the Euler type; four channels stored with
    // type 2 come back as 0. The number in the file loses to the child count both ways.
    for (const Case& c : {Case{3, 0, 2}, Case{4, 2, 0}}) {
        CurveNodePtr rotation = RotationWithChannels(c.channels);
        rotation->SetLayerType(c.storedLayerType);
        ZevMemoryFieldFile file;
        StoreForFile(*rotation, file);
        file.Rewind();
        CurveNodePtr read(KFCurveNode::ZevRetrieveRoot(&file, false, false));
        ASSERT_TRUE(read);
        // ZevRetrieveRoot builds the node from the file alone, so it carries the short name that
        // was stored and not "Rotation".
        EXPECT_STREQ("R", read->GetName());
        EXPECT_EQ(c.channels, read->GetChildCount());
        EXPECT_EQ(c.expected, read->GetLayerType()) << c.channels << " channels";
    }
}

TEST_F(KFCurveNodeFileTest, Version4000DropsLayerTypeOfLongTransformNames)
{
    // Both rounds read the same block and differ only in the version the file reports: 4000 leaves
    // the layer type at 0, 5000 takes the stored 1.
    for (int version : {4000, 5000}) {
        VersionedMemoryFieldFile file(version);
        file.FieldWriteBegin("Channel");
        // Written by hand so that the long name is sure to stand in the file.
        file.FieldWriteString("Lcl Translation");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("LayerType", 1);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.Rewind();
        CurveNodePtr node(KFCurveNode::Create("Lcl Translation", KFCurveNodeTypes::LclTranslation));
        ASSERT_TRUE(node->ZevRetrieveSelf(&file, false, false, false));
        EXPECT_EQ(version == 4000 ? 0 : 1, node->GetLayerType()) << version;
    }
}

TEST_F(KFCurveNodeFileTest, ChildMatchingSkipsUnknownAndCutsCopySuffix)
{
    ZevMemoryFieldFile file(false);
    file.FieldWriteBegin("Channel");
    file.FieldWriteString("Parent");
    file.FieldWriteBlockBegin();
    // The unknown channel comes first, so skipping it must leave the reader at the next channel;
    // if it did not, both values below would be missing.
    WriteChannel(file, "Unknown", 7.0f);
    // The blanks before "(2)" belong to the suffix and are cut with it, which leaves "Foo". The
    // next channel, "bar", has to find "Bar", so the match also ignores case.
    WriteChannel(file, "Foo  (2)", 5.0f);
    WriteChannel(file, "bar", 3.0f);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();

    // One file serves both rounds: it is rewound and read into a new parent each time, so nothing
    // created in one round can help the other.
    for (bool createMissing : {false, true}) {
        file.Rewind();
        CurveNodePtr parent(KFCurveNode::Create("Parent", nullptr));
        parent->AddChild(KeyedLeaf("Foo", {}));
        parent->AddChild(KeyedLeaf("Bar", {}));
        ASSERT_TRUE(parent->ZevRetrieveSelf(&file, false, createMissing, false));
        // Without createMissing the two given children stay alone. With it, "Unknown" is added
        // behind them as child 2, although it came first in the file, so the indexes of "Foo" and
        // "Bar" hold in both rounds.
        ASSERT_EQ(createMissing ? 3 : 2, parent->GetChildCount());
        EXPECT_FLOAT_EQ(5.0f, parent->GetChild(0)->GetCurve()->GetValue());
        EXPECT_FLOAT_EQ(3.0f, parent->GetChild(1)->GetCurve()->GetValue());
        if (createMissing) {
            EXPECT_STREQ("Unknown", parent->GetChild(2)->GetName());
            EXPECT_FLOAT_EQ(7.0f, parent->GetChild(2)->GetCurve()->GetValue());
        }
    }
}

TEST_F(KFCurveNodeFileTest, UserNameWrittenOnlyWhenDifferentAndNotOmitted)
{
    struct Case {
        const char* userName;
        bool omit;
        int expected;
    };
    // A user name equal to the node name is not worth a field even when user names are wanted; a
    // different one is written once, unless omit is set.
    for (const Case& c : {Case{"Node", false, 0}, Case{"Other", false, 1}, Case{"Other", true, 0}}) {
        CurveNodePtr node(KFCurveNode::Create("Node", nullptr));
        node->SetUserName(c.userName);
        ZevMemoryFieldFile file;
        StoreForFile(*node, file, false, c.omit);
        EXPECT_EQ(c.expected, CountInFirstChannel(file, "UserName")) << c.userName << " " << c.omit;
    }
    // The second half takes the stored name through a read, so the field is shown to be understood
    // and not just present.
    CurveNodePtr node(KFCurveNode::Create("Node", nullptr));
    node->SetUserName("Shown");
    ZevMemoryFieldFile file;
    StoreForFile(*node, file, false, false);
    file.Rewind();
    CurveNodePtr read(KFCurveNode::ZevRetrieveRoot(&file, false, false));
    EXPECT_STREQ("Shown", read->GetUserName());
}

TEST_F(KFCurveNodeFileTest, LayerChainOnlyOutsideDefaultsOnlyModeAndReadBack)
{
    CurveNodePtr node(KFCurveNode::Create("Node", KFCurveNodeTypes::Number));
    node->SetCurve(KFCurve::Create(), true);
    AddKey(*node->GetCurve(), 0.0, 1.0f);
    KFCurveNode* layer = node->CreateLayer(3, true);
    ASSERT_TRUE(layer);
    AddKey(*layer->GetCurve(), 0.5, 4.0f);
    // The layer is a "LayerChannel" field inside the node's own "Channel" block, hence the count
    // within that block: 0 for a defaults-only store, 1 for a full one.
    for (bool onlyDefaults : {true, false}) {
        ZevMemoryFieldFile file;
        StoreForFile(*node, file, onlyDefaults);
        EXPECT_EQ(onlyDefaults ? 0 : 1, CountInFirstChannel(file, "LayerChannel"));
    }
    ZevMemoryFieldFile file;
    StoreForFile(*node, file);
    file.Rewind();
    CurveNodePtr read(KFCurveNode::ZevRetrieveRoot(&file, false, false));
    KFCurveNode* readLayer = read->GetNextLayer();
    ASSERT_TRUE(readLayer);
    EXPECT_EQ(3, readLayer->GetLayerId());
    // The base pointer is not data from the file; the reader has to set it to the node it has just
    // built, not to the node that was stored.
    EXPECT_EQ(read.get(), readLayer->GetBaseLayerNode());
    ASSERT_TRUE(readLayer->GetCurve());
    EXPECT_EQ(1, readLayer->GetCurve()->KeyGetCount());
}

TEST_F(KFCurveNodeFileTest, EmptyChannelNameReportsAndReadsOn)
{
    ZevMemoryFieldFile file(false);
    file.FieldWriteBegin("Channel");
    file.FieldWriteString("Parent");
    file.FieldWriteBlockBegin();
    // The nameless channel stands before a good one, so the test shows that reading goes on after
    // the error.
    WriteChannel(file, "", 1.0f);
    WriteChannel(file, "Y", 2.0f);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.Rewind();
    CurveNodePtr read(KFCurveNode::ZevRetrieveRoot(&file, false, false));
    ASSERT_TRUE(read);
    // The read returns a node even though it met an error. A caller that looks only at the pointer
    // misses it; the file's status keeps the code and the text.
    EXPECT_EQ(1, file.GetStatus().GetCode());
    EXPECT_STREQ("Incomplete Animation data.", file.GetStatus().GetErrorText());
    // The nameless channel still takes a place as child 0, so "Y" is child 1.
    ASSERT_EQ(2, read->GetChildCount());
    EXPECT_FLOAT_EQ(2.0f, read->GetChild(1)->GetCurve()->GetValue());
}

TEST_F(KFCurveNodeFileTest, TimeWarpIdsGoThroughTheRegistry)
{
    // Nodes count their time warp's holders: the test holds one too.
    KFCurveNode* warp = KFCurveNode::Create("", KFCurveNodeTypes::TimeWarp);
    // With this link the warp outlives the nodes that are reset at the end of the test;
    // ReleaseLink in the last line gives it back.
    warp->AddLink();
    ZevSortedPointerMap map;
    map.Add(KFCurveNodeTimeWarpRegistry::KeyOf(7), warp);
    // The registry is shared by the whole program and is pointed at a local map here, so it must
    // be set back to null before the map goes out of scope.
    KFCurveNodeTimeWarpRegistry::SetMap(&map);

    CurveNodePtr node(KFCurveNode::Create("Node", nullptr));
    KFCurveNode* x = KeyedLeaf("X", {{0.0, 1.0f}});
    node->AddChild(x);
    x->SetTimeWarp(warp);
    ZevMemoryFieldFile file;
    StoreForFile(*node, file);
    file.Rewind();
    CurveNodePtr read(KFCurveNode::ZevRetrieveRoot(&file, false, false));
    // A base-layer "X" hands its time warp to its parent.
    EXPECT_EQ(warp, read->GetTimeWarp());
    EXPECT_EQ(nullptr, read->GetChild(0)->GetTimeWarp());

    // An id the registry does not know links nothing.
    map.Clear();
    // The same bytes are read again, so the only change is the emptied map: the id in the file now
    // leads nowhere and the node stays without a time warp.
    file.Rewind();
    CurveNodePtr unknown(KFCurveNode::ZevRetrieveRoot(&file, false, false));
    EXPECT_EQ(nullptr, unknown->GetTimeWarp());
    KFCurveNodeTimeWarpRegistry::SetMap(nullptr);
    // The nodes go first and drop their holds on the warp, which leaves the test's own link as the
    // last one to release.
    read.reset();
    unknown.reset();
    node.reset();
    KFCurveNode::ReleaseLink(warp);
}

namespace {

// The depth of the first node (depth first) that carries a time warp, -1
// when none does; warped counts every node that carries one.
int WarpDepth(const KFCurveNode& node, int depth, int& warped)
{
    // The walk does not stop at the first hit, because warped has to count the whole tree; found
    // keeps the first depth and ignores later ones. The caller must start warped at 0. Layers are
    // not visited, only children.
    int found = -1;
    if (node.GetTimeWarp()) {
        ++warped;
        found = depth;
    }
    for (int i = 0; i < node.GetChildCount(); ++i) {
        const int inChild = WarpDepth(*node.GetChild(i), depth + 1, warped);
        if (found < 0)
            found = inChild;
    }
    return found;
}

} // namespace

TEST_F(KFCurveNodeFileTest, TimeWarpKeepsItsDepthThroughRepeatedStores)
{
    KFCurveNode* warp = KFCurveNode::Create("", KFCurveNodeTypes::TimeWarp);
    warp->AddLink();
    ZevSortedPointerMap map;
    map.Add(KFCurveNodeTimeWarpRegistry::KeyOf(3), warp);
    KFCurveNodeTimeWarpRegistry::SetMap(&map);

    // Node / X / X / Y: the warp sits on the inner "X" (depth 2) or on the
    // leaf, named "X" then (depth 3). A leaf channel hands its warp to its
    // parent once; an inner one keeps it.
    struct Case {
        const char* what;
        bool onLeaf;
        // Entry i is the depth expected after store i + 1. The leaf case starts at depth 3 and
        // already reads 2 after the first store, then stays there because the holder is no longer
        // a leaf.
        int depths[3];
    };
    const Case cases[] = {
        {"inner X", false, {2, 2, 2}},
        {"leaf X", true, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        CurveNodePtr tree(KFCurveNode::Create("Node", nullptr));
        KFCurveNode* outer = KFCurveNode::Create("X", nullptr);
        KFCurveNode* inner = KFCurveNode::Create("X", nullptr);
        KFCurveNode* leaf = KeyedLeaf(c.onLeaf ? "X" : "Y", {{0.0, 1.0f}, {1.0, 2.0f}});
        tree->AddChild(outer);
        outer->AddChild(inner);
        inner->AddChild(leaf);
        (c.onLeaf ? leaf : inner)->SetTimeWarp(warp);
        // Each round stores what the round before has read. A warp that moved up at each read
        // would show as 2, 1, 0 here, which a single round could not reveal.
        for (int store = 0; store < 3; ++store) {
            ZevMemoryFieldFile file;
            StoreForFile(*tree, file);
            file.Rewind();
            CurveNodePtr read(KFCurveNode::ZevRetrieveRoot(&file, false, false));
            ASSERT_TRUE(read) << c.what;
            int warped = 0;
            EXPECT_EQ(c.depths[store], WarpDepth(*read, 0, warped)) << c.what << ", store " << store + 1;
            EXPECT_EQ(1, warped) << c.what << ", store " << store + 1;
            // This destroys the tree that was just stored, so outer, inner and leaf dangle from
            // the end of the first round and must not be used later in the loop.
            tree = std::move(read);
        }
    }
    KFCurveNodeTimeWarpRegistry::SetMap(nullptr);
    KFCurveNode::ReleaseLink(warp);
}

TEST_F(KFCurveNodeFileTest, NestingPastTheLimitIsRefusedWithoutOverflow)
{
    // Deep enough that a reader which recursed into each level would be likely to run out of
    // stack. The tree is therefore written with two flat loops, first the openings and then the
    // same number of closings.
    constexpr int kDepth = 100000;
    ZevMemoryFieldFile file;
    for (int i = 0; i < kDepth; ++i) {
        file.FieldWriteBegin("Channel");
        file.FieldWriteString("N");
        file.FieldWriteBlockBegin();
    }
    for (int i = 0; i < kDepth; ++i) {
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    file.Rewind();
    CurveNodePtr read(KFCurveNode::ZevRetrieveRoot(&file, false, false));
    ASSERT_TRUE(read);
    int depth = 0;
    // The count uses a loop as well, following the first child down. The bounds below show that
    // the outer levels are kept and the rest is cut, without tying the test to the exact limit.
    for (KFCurveNode* node = read.get(); node->GetChildCount() > 0; node = node->GetChild(0))
        ++depth;
    EXPECT_GT(depth, 10);
    EXPECT_LT(depth, 1000);
}

TEST_F(KFCurveNodeFileTest, LayerTypeOutsideTheKnownKindsIsIgnored)
{
    ZevMemoryFieldFile file(false);
    file.FieldWriteBegin("Channel");
    file.FieldWriteString("Node");
    file.FieldWriteBlockBegin();
    // A number far from the layer types used in these tests. The read still succeeds, and the node
    // keeps type 0 instead of taking the number over.
    file.FieldWriteNamedInt("LayerType", 1000000);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.Rewind();
    CurveNodePtr read(KFCurveNode::ZevRetrieveRoot(&file, false, false));
    ASSERT_TRUE(read);
    EXPECT_EQ(0, read->GetLayerType());
}

namespace {

// One field of a tree written by hand: a channel or layer block with its
// fields, or a named value.
struct ChannelField {
    // The field name decides which other members count: "LayerID" uses number, "UserName" uses
    // text, and the others use text as the name and block as the content.
    const char* field;
    const char* text;
    int number;
    // A vector of the type being defined is allowed as a member since C++17, which lets the cases
    // below be written as nested literals.
    std::vector<ChannelField> block;
};

void WriteChannelField(ZevFieldFile& file, const ChannelField& entry)
{
    file.FieldWriteBegin(entry.field);
    // A layer id is a bare integer without name or block, so it has to leave before the string is
    // written; a user name leaves after the string and before the block.
    if (std::strcmp(entry.field, "LayerID") == 0) {
        file.FieldWriteInt(entry.number);
        file.FieldWriteEnd();
        return;
    }
    file.FieldWriteString(entry.text);
    if (std::strcmp(entry.field, "UserName") == 0) {
        file.FieldWriteEnd();
        return;
    }
    file.FieldWriteBlockBegin();
    for (const ChannelField& inner : entry.block)
        WriteChannelField(file, inner);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Names, user names and layer ids of every node and layer, children in
// order, as one text to compare.
std::string DescribeTree(const KFCurveNode* node)
{
    std::string text;
    // The loop follows the layers and the recursion follows the children, so a child's own layers
    // stand next to it inside the parent's brackets. In "[R/R 1 [Z/T 1][Z/T 2]]" the second Z is a
    // layer of the first. A null node gives an empty text.
    for (; node; node = node->GetNextLayer()) {
        text += std::string("[") + node->GetName() + "/" + node->GetUserName() + " " +
                std::to_string(node->GetLayerId());
        for (int i = 0; i < node->GetChildCount(); ++i)
            text += " " + DescribeTree(node->GetChild(i));
        text += "]";
    }
    return text;
}

} // namespace

// A child of a later layer takes the names of the base layer's child of its
// name; the layers of that child share them too, so a tree stores and reads
// back as it was read, whatever order its blocks came in.
TEST_F(KFCurveNodeFileTest, LayerChildrenFollowTheirBaseChildrensNamesThroughStoreAndRetrieve)
{
    using F = ChannelField;
    struct Case {
        const char* what;
        ChannelField root;
        // Expected both after the first read and after each store and read that follows.
        std::string read;
    };
    const Case cases[] = {
        // The layer child's own layer block holds no user name: it shares
        // the base child's "T" with the layer child, not its own "Z".
        {"a layer child's layer",
         F{"Channel", "R", 0,
           {F{"Channel", "Z", 0, {F{"UserName", "T", 0, {}}}},
            F{"LayerChannel", "R", 0,
              {F{"LayerID", "", 1, {}},
               F{"Channel", "Z", 0, {F{"LayerID", "", 1, {}}, F{"LayerChannel", "Z", 0, {F{"LayerID", "", 2, {}}}}}}}}}},
         "[R/R 0 [Z/T 0]][R/R 1 [Z/T 1][Z/T 2]]"},
        // The node's block comes twice: its layer, in the first, holds a
        // child whose base child the second block brings.
        {"a node's block given twice",
         F{"Channel", "S", 0,
           {F{"Channel", "T", 0,
              {F{"LayerChannel", "T", 0,
                 {F{"LayerID", "", 1, {}},
                  F{"Channel", "R", 0, {F{"UserName", "Y", 0, {}}, F{"LayerID", "", 1, {}}}}}}}},
            F{"Channel", "T", 0, {F{"Channel", "R", 0, {}}}}}},
         "[S/S 0 [T/T 0 [R/R 0]][T/T 1 [R/R 1]]]"},
        // A layer child's block comes twice, the second after it followed
        // its base child (and taking its layer id back to 0): the layer the
        // second block holds has the layer child as its base, as one block
        // would give it.
        {"a layer child's block given twice",
         F{"Channel", "R", 0,
           {F{"Channel", "Z", 0, {}},
            F{"LayerChannel", "R", 0,
              {F{"LayerID", "", 1, {}}, F{"Channel", "Z", 0, {F{"LayerID", "", 1, {}}, F{"Channel", "Y", 0, {}}}},
               F{"Channel", "Z", 0,
                 {F{"LayerChannel", "Z", 0,
                    {F{"LayerID", "", 2, {}},
                     F{"Channel", "Y", 0, {F{"UserName", "Q", 0, {}}, F{"LayerID", "", 2, {}}}}}}}}}}}},
         "[R/R 0 [Z/Z 0]][R/R 1 [Z/Z 0 [Y/Y 0]][Z/Z 2 [Y/Y 2]]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZevMemoryFieldFile file(false);
        WriteChannelField(file, c.root);
        file.Rewind();
        CurveNodePtr read(KFCurveNode::ZevRetrieveRoot(&file, false, false));
        ASSERT_TRUE(read);
        // User names in the file can lose here: the second case gives the layer's child "Y" but
        // expects "R/R 1", and the third gives "Q" but expects "Y/Y 2", because the base child's
        // name wins.
        EXPECT_EQ(DescribeTree(read.get()), c.read);
        for (const bool binary : {false, true}) {
            ZevMemoryFieldFile again(binary);
            // User names are not omitted in this store, unlike the default of StoreForFile.
            // Without them the "T" of the first case would be lost and the texts could not match.
            read->ZevStore(&again, false, false, false, "Channel", true, KFCurve::kKeyVersion);
            again.Rewind();
            CurveNodePtr back(KFCurveNode::ZevRetrieveRoot(&again, false, true));
            ASSERT_TRUE(back);
            EXPECT_EQ(DescribeTree(back.get()), c.read) << (binary ? "binary" : "ASCII");
        }
    }
}
