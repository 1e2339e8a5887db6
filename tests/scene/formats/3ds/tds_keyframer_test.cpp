/*
 * Checks the keyframer part of a scene: links between nodes, their numbering, lookups by name,
 * version stamps and the building of nodes. Most tests assemble raw node chunks, read them into a
 * tree, and run the library on it. In a file a parent is a number, while in memory it is a name,
 * so the tests follow the conversion in both directions. Node lookups use a list built from the
 * tree, which a test that builds it must free, and the tree itself is handed to the fixture's
 * database for release.
 */
#include "scene/formats/3ds/tds_keyframer.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_encoding.h"

#include "tds_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace tds_test;

// Builds one node as it stands in a file. A negative id leaves out the 0xB030 chunk altogether,
// and parent -1 is stored as 0xFFFF. The id chunk goes before the header and the instance name
// after it.
Bytes NodeChunk(uint16_t tag, const std::string& name, int16_t parent, int id, const char* instance = nullptr)
{
    Bytes header;
    PutText(header, name);
    PutU16(header, 0);
    PutU16(header, 0);
    PutU16(header, uint16_t(parent));
    Bytes body = Chunk(0xB010, header);
    if (id >= 0)
        body = Join({Chunk(0xB030, {uint8_t(id), uint8_t(id >> 8)}), body});
    if (instance) {
        Bytes text;
        PutText(text, instance);
        body = Join({body, Chunk(0xB011, text)});
    }
    return Chunk(tag, body);
}

std::string ParentNameOf(ThreeDsChunk* node)
{
    char buffer[64];
    ThreeDsGetParentName(node, buffer, sizeof(buffer));
    return buffer;
}

// Counts from zero and gives null when the parent has too few children.
ThreeDsChunk* NthChild(ThreeDsChunk* parent, int n)
{
    ThreeDsChunk* child = parent->child;
    while (child && n-- > 0)
        child = child->next;
    return child;
}

// The node must have a NODE_ID chunk, since the result of the lookup is used without a check.
int16_t NodeIdOf(ThreeDsChunk* node)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsFindChunk(node, NODE_ID, &chunk);
    return static_cast<ThreeDsInt16Data*>(ThreeDsGetChunkData(chunk))->value;
}

// The node must have a header chunk with data.
int16_t ParentIndexOf(ThreeDsChunk* node)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsFindChunk(node, NODE_HDR, &chunk);
    return static_cast<ThreeDsNodeHdrData*>(ThreeDsGetChunkData(chunk))->parentIndex;
}

class ThreeDsKeyframerTest : public ToolkitTest {
protected:
    // Wraps the nodes in a root and one keyframer chunk, so root->child is the keyframer and its
    // children are the nodes in the given order. The caller owns the tree and passes it to
    // DatabaseOf so that it is released.
    ThreeDsChunk* ReadKeyframer(const Bytes& nodes)
    {
        ThreeDsFile* input = OpenMemory(Chunk(0x4D4D, Chunk(0xB000, nodes)));
        ThreeDsChunk* root = nullptr;
        ThreeDsReadChunkTree(input->slot, &root);
        EXPECT_FALSE(ThreeDsErrorsPending());
        return root;
    }
    void TearDown() override
    {
        ThreeDsReleaseDatabase(&mDatabase);
        ToolkitTest::TearDown();
    }
    // Takes over the tree, which TearDown then releases together with the database. A null root
    // gives a database with no tree.
    ThreeDsDatabase* DatabaseOf(ThreeDsChunk* root)
    {
        ThreeDsInitDatabase(&mDatabase);
        mDatabase->topChunk = root;
        return mDatabase;
    }
    ThreeDsDatabase* mDatabase = nullptr;
};

TEST_F(ThreeDsKeyframerTest, ParentNumbersBecomeParentNames)
{
    // The camera names parent 0, which is the box with instance "a", so its parent name becomes
    // "Box.a". The nodes with parent -1 get an empty name.
    ThreeDsChunk* root = ReadKeyframer(Join({NodeChunk(0xB002, "Box", -1, 0, "a"), NodeChunk(0xB002, "Ball", -1, 1),
                                             NodeChunk(0xB003, "Cam", 0, 2)}));
    ThreeDsResolveParentNames(root);
    ThreeDsChunk* kfdata = root->child;
    EXPECT_EQ(ParentNameOf(NthChild(kfdata, 2)), "Box.a");
    EXPECT_EQ(ParentNameOf(NthChild(kfdata, 0)), "");
    EXPECT_EQ(ParentNameOf(NthChild(kfdata, 1)), "");
    // Resolving builds the node list for itself and must leave none behind.
    EXPECT_EQ(ThreeDsNodeListFirst(), nullptr);
    DatabaseOf(root);
}

TEST_F(ThreeDsKeyframerTest, ParentNameIsCutToTheCallersBuffer)
{
    ThreeDsChunk* node = nullptr;
    ThreeDsNewChunkWithId(&node, OBJECT_NODE_TAG);
    ThreeDsAddNodeHeader("child", 0, 0, "a_rather_long_parent", node);
    char buffer[8];
    ThreeDsGetParentName(node, buffer, sizeof(buffer));
    // Eight bytes hold seven characters and the NUL.
    EXPECT_STREQ(buffer, "a_rathe");
    ThreeDsFreeChunk(&node);
}

TEST_F(ThreeDsKeyframerTest, NodesWithoutIdAreRenumberedInListOrder)
{
    ThreeDsChunk* root = ReadKeyframer(
        Join({NodeChunk(0xB002, "A", -1, 7), NodeChunk(0xB002, "B", 0, -1), NodeChunk(0xB002, "C", 1, 9)}));
    ThreeDsNodeListBuild(root);
    int expected = 0;
    // The second node has no id, so the stored 7 and 9 are given up as well and the three nodes
    // become 0, 1 and 2.
    for (ThreeDsNodeInfo* record = ThreeDsNodeListFirst(); record; record = record->next)
        EXPECT_EQ(record->number, expected++);
    EXPECT_EQ(expected, 3);
    ThreeDsNodeListFree();
    DatabaseOf(root);
}

TEST_F(ThreeDsKeyframerTest, WritingRenumbersNodesAndTurnsNamesIntoParents)
{
    // The ids 5, 3, 8 and 4 are deliberately out of order. After the call the ambient node has -1
    // and uses up no number, so the other three become 0, 1 and 2.
    ThreeDsChunk* root = ReadKeyframer(Join({NodeChunk(0xB002, "Box", -1, 5, "a"), NodeChunk(0xB001, "$AMBIENT$", -1, 3),
                                             NodeChunk(0xB003, "Cam", -1, 8), NodeChunk(0xB002, "Ball", -1, 4)}));
    ThreeDsChunk* kfdata = root->child;
    ThreeDsChunk* header = nullptr;
    ThreeDsFindChunk(NthChild(kfdata, 2), NODE_HDR, &header);
    ThreeDsAddParentName(header, "Box.a");
    ThreeDsFindChunk(NthChild(kfdata, 3), NODE_HDR, &header);
    ThreeDsAddParentName(header, "Nobody");
    ThreeDsResolveParentIds(DatabaseOf(root));
    EXPECT_EQ(NodeIdOf(NthChild(kfdata, 0)), 0);
    EXPECT_EQ(NodeIdOf(NthChild(kfdata, 1)), -1);
    EXPECT_EQ(NodeIdOf(NthChild(kfdata, 2)), 1);
    EXPECT_EQ(NodeIdOf(NthChild(kfdata, 3)), 2);
    EXPECT_EQ(ParentIndexOf(NthChild(kfdata, 0)), -1);
    EXPECT_EQ(ParentIndexOf(NthChild(kfdata, 2)), 0);
    // A parent name that matches no node becomes -1, the same as having no parent.
    EXPECT_EQ(ParentIndexOf(NthChild(kfdata, 3)), -1);
}

TEST_F(ThreeDsKeyframerTest, LookupSplitsAtTheFirstDot)
{
    ThreeDsChunk* root = ReadKeyframer(Join({NodeChunk(0xB002, "Box", -1, 0, "a.b"), NodeChunk(0xB002, "Box", -1, 1),
                                             NodeChunk(0xB002, "Box", -1, 2, "a")}));
    ThreeDsNodeListBuild(root);
    // The text after the first dot is the whole instance name, so this looks for "Box" with
    // instance "a.b". A plain "Box" matches the node without an instance, although another box
    // comes first.
    EXPECT_EQ(ThreeDsNodeListFind("Box.a.b")->number, 0);
    EXPECT_EQ(ThreeDsNodeListFind("Box")->number, 1);
    EXPECT_EQ(ThreeDsNodeListFind("Box.a")->number, 2);
    EXPECT_EQ(ThreeDsNodeListFind("Box.c"), nullptr);
    EXPECT_EQ(ThreeDsNodeListFindNumber(2)->instance, std::string("a"));
    ThreeDsNodeListFree();
    DatabaseOf(root);
}

TEST_F(ThreeDsKeyframerTest, TreeDumpEndsAtParentCycles)
{
    // Self repeats number 0 and names 0 as its parent, so it is listed below Top without being
    // followed again. Loop is its own parent and cannot be reached from a top node, so it is
    // missing from the dump.
    ThreeDsChunk* root = ReadKeyframer(Join({NodeChunk(0xB002, "Top", -1, 0), NodeChunk(0xB002, "Kid", 0, 1),
                                             NodeChunk(0xB002, "Self", 0, 0), NodeChunk(0xB002, "Loop", 3, 3)}));
    ThreeDsNodeListBuild(root);
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    ThreeDsDumpNodeTree(stream);
    fclose(stream);
    EXPECT_EQ(std::string(text, size), "Top\n-Kid\n-Self\n");
    free(text);
    ThreeDsNodeListFree();
    DatabaseOf(root);
}

TEST_F(ThreeDsKeyframerTest, VersionsAreStoredAndReadByRelease)
{
    ThreeDsChunk* root = nullptr;
    ThreeDsNewChunkWithId(&root, M3DMAGIC);
    ThreeDsDatabase* database = DatabaseOf(root);
    // Release 2 is stored as 3 in both version chunks and as revision 5 in the keyframer header;
    // the getters turn these back into 2.
    ThreeDsSetDatabaseVersion(database, 2);
    ThreeDsChunk* chunk = nullptr;
    ThreeDsFindChunk(root, M3D_VERSION, &chunk);
    EXPECT_EQ(static_cast<ThreeDsInt32Data*>(chunk->data)->value, 3);
    ThreeDsFindChunk(root, MESH_VERSION, &chunk);
    EXPECT_EQ(static_cast<ThreeDsInt32Data*>(chunk->data)->value, 3);
    ThreeDsFindChunk(root, KFHDR, &chunk);
    auto* header = static_cast<ThreeDsKfHdrData*>(chunk->data);
    EXPECT_EQ(header->revision, 5);
    EXPECT_STREQ(header->name, "");
    EXPECT_EQ(header->animationLength, 30);
    EXPECT_EQ(ThreeDsGetFileVersion(database), 2);
    EXPECT_EQ(ThreeDsGetMeshVersion(database), 2);
    EXPECT_EQ(ThreeDsGetKeyframerVersion(database), 2);
    EXPECT_EQ(ThreeDsGetDatabaseVersion(database), 2);
    // Revision 4 belongs to no release the getter knows here, so it answers 3, the value also
    // given for a missing database.
    header->revision = 4;
    EXPECT_EQ(ThreeDsGetKeyframerVersion(database), 3);
    EXPECT_EQ(ThreeDsDatabaseType(database), 1);
}

TEST_F(ThreeDsKeyframerTest, VersionOfAMissingDatabaseIsUnknown)
{
    EXPECT_EQ(ThreeDsGetFileVersion(nullptr), 3);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_ARG);
    ThreeDsClearErrors();
    // A database without a tree is a different error from a null database, and setting a version
    // on it reports yet another code.
    ThreeDsDatabase* database = DatabaseOf(nullptr);
    EXPECT_EQ(ThreeDsGetMeshVersion(database), 3);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_DATABASE);
    ThreeDsClearErrors();
    ThreeDsSetFileVersion(database, 2);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_DATA);
}

TEST_F(ThreeDsKeyframerTest, NodeQueriesGoThroughTheNodeIndex)
{
    // The camera and its target share the name "Cam", so a lookup needs the tag as well to pick
    // the right one.
    ThreeDsChunk* root = ReadKeyframer(Join({NodeChunk(0xB002, "Box", -1, 0, "a"), NodeChunk(0xB003, "Cam", -1, 1),
                                             NodeChunk(0xB004, "Cam", -1, 2), NodeChunk(0xB002, "Ball", -1, 3)}));
    ThreeDsDatabase* database = DatabaseOf(root);
    EXPECT_EQ(ThreeDsCountNodes(database, OBJECT_NODE_TAG), 2u);
    ThreeDsNameList* names = nullptr;
    ThreeDsListNodeNames(database, OBJECT_NODE_TAG, &names);
    ASSERT_EQ(names->count, 2u);
    EXPECT_STREQ(names->names[0], "Box.a");
    EXPECT_STREQ(names->names[1], "Ball");
    ThreeDsNameListFree(&names);
    EXPECT_EQ(ThreeDsFindNodeEntry(database, "Cam", TARGET_NODE_TAG), NthChild(root->child, 2));
    // This lookup wants the full name "Box.a", while ThreeDsFindNodeByName below finds the same
    // node by its bare name.
    EXPECT_EQ(ThreeDsFindNodeEntry(database, "Box", OBJECT_NODE_TAG), nullptr);
    ThreeDsChunk* found = nullptr;
    ThreeDsFindNodeByName(database, "Box", OBJECT_NODE_TAG, &found);
    EXPECT_EQ(found, root->child->child);

    ThreeDsChunk* extra = nullptr;
    ThreeDsTakeNodeExtraData(database, "Cam", CAMERA_NODE_TAG, &extra);
    EXPECT_EQ(extra, nullptr);
    // The camera node keeps its place among the children but its id is now 0, so lookups by
    // position still count it.
    EXPECT_EQ(NthChild(root->child, 1)->id, 0u);
}

TEST_F(ThreeDsKeyframerTest, TargetNodeIsBuiltWithItsHeaderAndTrack)
{
    ThreeDsChunk* kfdata = nullptr;
    ThreeDsNewChunkWithId(&kfdata, KFDATA);
    ThreeDsKeyHeader key{0, 0, 0, 0, 0, 0, 0};
    ThreeDsPoint position{1, 2, 3};
    ThreeDsChunk* node = ThreeDsAddTargetNode("Cam", 1, 0, &key, &position, "Cam", 0, 0, true, kfdata);
    EXPECT_EQ(node->id, TARGET_NODE_TAG);
    // The node gets an id chunk, but with -1 in it; real numbers are given out when parent names
    // are resolved for writing.
    EXPECT_EQ(NodeIdOf(node), -1);
    EXPECT_EQ(ParentNameOf(node), "Cam");
    ThreeDsChunk* track = nullptr;
    ThreeDsFindChunk(node, POS_TRACK_TAG, &track);
    ASSERT_NE(track, nullptr);
    // The track's values are an array of points with one entry for each key, here the single
    // position passed in.
    EXPECT_EQ(static_cast<ThreeDsPoint*>(static_cast<ThreeDsTrack*>(track->data)->values)[0].z, 3.0f);
    // A track with no keys and null arrays still adds its chunk.
    ThreeDsAddRollTrack(0, 0, nullptr, nullptr, node);
    ThreeDsFindChunk(node, ROLL_TRACK_TAG, &track);
    EXPECT_NE(track, nullptr);
    // This tree never enters the fixture's database, so the test has to free it itself.
    ThreeDsFreeChunk(&kfdata);
}

}  // namespace
