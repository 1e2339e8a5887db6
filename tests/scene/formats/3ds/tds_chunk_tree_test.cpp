/*
 * Checks the chunk tree's structure and the name containers built beside it. Chunks hang on a
 * parent as a linked list through child and next; insertion places them by rank, while appending
 * keeps the order given. Searching, replacing, copying and record reads then work on such trees. A
 * record read goes between ThreeDsBeginRecordRead and ThreeDsEndRecordRead, and must leave file
 * data unloaded and data made in memory intact. The last tests compare name lists and name indexes
 * with what a plain scan would give.
 */
#include "scene/formats/3ds/tds_chunk_tree.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_encoding.h"

#include "tds_test_support.h"

#include <string>
#include <vector>

namespace {

using namespace tds_test;

std::vector<uint32_t> ChildIds(const ThreeDsChunk* parent)
{
    std::vector<uint32_t> ids;
    for (const ThreeDsChunk* child = parent->child; child; child = child->next)
        ids.push_back(child->id);
    return ids;
}

// The returned pointer is for looking at or clearing the chunk. The parent's tree holds it, and
// freeing the root frees it too.
ThreeDsChunk* InsertNew(ThreeDsChunk* parent, uint32_t id)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsNewChunkWithId(&chunk, id);
    ThreeDsInsertChild(parent, chunk);
    return chunk;
}

class ThreeDsChunkTreeTest : public ToolkitTest {};

TEST_F(ThreeDsChunkTreeTest, InsertionByRankOrdersTheChildren)
{
    ThreeDsChunk* root = nullptr;
    ThreeDsNewChunkWithId(&root, M3DMAGIC);
    for (uint32_t id : {KFDATA, MDATA, M3D_VERSION})
        InsertNew(root, id);
    EXPECT_EQ(ChildIds(root), (std::vector<uint32_t>{M3D_VERSION, MDATA, KFDATA}));
    ThreeDsFreeChunk(&root);

    ThreeDsChunk* kfdata = nullptr;
    ThreeDsNewChunkWithId(&kfdata, KFDATA);
    // Appended as they stand, without ranking, to give the insertions below a list to find their
    // way in.
    for (uint32_t id : {KFHDR, OBJECT_NODE_TAG, OBJECT_NODE_TAG})
        ThreeDsAppendChild(kfdata, [&] {
            ThreeDsChunk* chunk = nullptr;
            ThreeDsNewChunkWithId(&chunk, id);
            return chunk;
        }());
    InsertNew(kfdata, KFSEG);
    InsertNew(kfdata, AMBIENT_NODE_TAG);
    InsertNew(kfdata, LIGHT_NODE_TAG);
    InsertNew(kfdata, 0x0777);
    // KFSEG goes ahead of the object nodes appended before it, while the unlisted id 0x0777 goes
    // to the end.
    EXPECT_EQ(ChildIds(kfdata), (std::vector<uint32_t>{KFHDR, KFSEG, OBJECT_NODE_TAG, OBJECT_NODE_TAG,
                                                       AMBIENT_NODE_TAG, LIGHT_NODE_TAG, 0x0777}));
    // A cleared child ranks highest and is passed over.
    ThreeDsClearChunk(kfdata->child->next);
    InsertNew(kfdata, KFCURTIME);
    EXPECT_EQ(ChildIds(kfdata), (std::vector<uint32_t>{KFHDR, NULL_CHUNK, KFCURTIME, OBJECT_NODE_TAG,
                                                       OBJECT_NODE_TAG, AMBIENT_NODE_TAG, LIGHT_NODE_TAG, 0x0777}));
    ThreeDsFreeChunk(&kfdata);
}

TEST_F(ThreeDsChunkTreeTest, ChildrenInFileOrderStillTakeInsertionsByRank)
{
    // Appended out of rank order, as a file may hold them.
    ThreeDsChunk* mdata = nullptr;
    ThreeDsNewChunkWithId(&mdata, MDATA);
    for (uint32_t id : {NAMED_OBJECT, MESH_VERSION}) {
        ThreeDsChunk* chunk = nullptr;
        ThreeDsNewChunkWithId(&chunk, id);
        ThreeDsAppendChild(mdata, chunk);
    }
    InsertNew(mdata, MAT_ENTRY);
    // The walk stops at the first child ranked below MAT_ENTRY, which is NAMED_OBJECT at the
    // front. That MESH_VERSION stands out of order behind it makes no difference, and the existing
    // children are not sorted.
    EXPECT_EQ(ChildIds(mdata), (std::vector<uint32_t>{MAT_ENTRY, NAMED_OBJECT, MESH_VERSION}));
    ThreeDsFreeChunk(&mdata);
}

TEST_F(ThreeDsChunkTreeTest, InsertionsInTurnGoWhereAWalkFromTheFirstChildPutsThem)
{
    // The walk by rank over a plain list of ids, clearing included.
    std::vector<uint32_t> expected{NAMED_OBJECT, MESH_VERSION};
    const auto insertExpected = [&expected](uint32_t id) {
        auto at = expected.begin();
        // Children of equal rank are passed as well, so among equals the newest comes last.
        while (at != expected.end() && ThreeDsChunkOrderRank(*at) >= ThreeDsChunkOrderRank(id))
            ++at;
        expected.insert(at, id);
    };
    ThreeDsChunk* mdata = nullptr;
    ThreeDsNewChunkWithId(&mdata, MDATA);
    for (uint32_t id : expected) {
        ThreeDsChunk* chunk = nullptr;
        ThreeDsNewChunkWithId(&chunk, id);
        ThreeDsAppendChild(mdata, chunk);
    }
    // 0 clears the chunk inserted last.
    const uint32_t steps[] = {MAT_ENTRY, NAMED_OBJECT, MAT_ENTRY, MASTER_SCALE, NAMED_OBJECT, MAT_ENTRY, 0,
                              MAT_ENTRY, MESH_VERSION, NAMED_OBJECT, 0, NAMED_OBJECT, MAT_ENTRY, AMBIENT_LIGHT,
                              MASTER_SCALE, MAT_ENTRY, 0, MESH_VERSION, MAT_ENTRY, NAMED_OBJECT};
    // Every 0 in steps comes right after an insertion, so last then points to a chunk that is in
    // the list and not yet cleared.
    ThreeDsChunk* last = nullptr;
    for (uint32_t id : steps) {
        if (id == 0) {
            size_t position = 0;
            for (ThreeDsChunk* child = mdata->child; child != last; child = child->next)
                ++position;
            ThreeDsClearChunk(last);
            // Clearing changes the id but not the position, so the model list is changed at the
            // same index and keeps its length. Later walks pass this entry because of its high
            // rank.
            expected[position] = NULL_CHUNK;
        } else {
            last = InsertNew(mdata, id);
            insertExpected(id);
        }
        // Compared after every step, so a failure shows the first insertion or clearing that went
        // wrong.
        ASSERT_EQ(ChildIds(mdata), expected) << "after inserting " << id;
    }
    ThreeDsFreeChunk(&mdata);
}

TEST_F(ThreeDsChunkTreeTest, FindSearchesDepthFirstAndSiblingsOnlyAlongTheList)
{
    ThreeDsChunk* root = nullptr;
    ThreeDsNewChunkWithId(&root, M3DMAGIC);
    ThreeDsChunk* mdata = InsertNew(root, MDATA);
    ThreeDsChunk* version = InsertNew(mdata, MESH_VERSION);
    ThreeDsChunk* found = nullptr;
    ThreeDsFindChunk(root, MESH_VERSION, &found);
    EXPECT_EQ(found, version);
    // The search starts at MDATA and does not go down into it, where the version is. found still
    // held the earlier result, so null also shows that a failed search overwrites it.
    ThreeDsFindSibling(root->child, MESH_VERSION, &found);
    EXPECT_EQ(found, nullptr);
    ThreeDsFindChunk(nullptr, MESH_VERSION, &found);
    EXPECT_EQ(found, nullptr);
    // An empty tree is an ordinary search without a result, but having nowhere to put the result
    // is an error.
    ThreeDsFindChunk(root, MESH_VERSION, nullptr);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_ARG);
    ThreeDsFreeChunk(&root);
}

TEST_F(ThreeDsChunkTreeTest, ReplaceClearsTheChildInPlaceOrInsertsOne)
{
    ThreeDsChunk* root = nullptr;
    ThreeDsNewChunkWithId(&root, M3DMAGIC);
    ThreeDsChunk* mdata = InsertNew(root, MDATA);
    InsertNew(mdata, NAMED_OBJECT);
    ThreeDsChunk* replaced = nullptr;
    ThreeDsReplaceChild(root, MDATA, &replaced);
    // The same chunk is reused: pointers to it stay good, while its NAMED_OBJECT child is gone.
    EXPECT_EQ(replaced, mdata);
    EXPECT_EQ(replaced->id, MDATA);
    EXPECT_EQ(replaced->child, nullptr);
    ThreeDsReplaceChild(root, M3D_VERSION, &replaced);
    // With no such child yet, one is made and inserted by rank, which puts it ahead of MDATA.
    EXPECT_EQ(root->child, replaced);
    ThreeDsFreeChunk(&root);
}

TEST_F(ThreeDsChunkTreeTest, CopyDuplicatesDataMadeInMemory)
{
    ThreeDsChunk* root = nullptr;
    ThreeDsNewChunkWithId(&root, NAMED_OBJECT);
    static_cast<ThreeDsTextData*>(ThreeDsAllocChunkData(root))->text = ThreeDsStrDup("Box01");
    ThreeDsChunk* points = nullptr;
    auto* array = static_cast<ThreeDsPointArrayData*>(ThreeDsNewChunkWithData(&points, POINT_ARRAY));
    array->count = 2;
    // Count and array must agree. The array is handed over to the chunk, so the test does not free
    // it itself.
    array->points = static_cast<ThreeDsPoint*>(ZevCalloc(2, sizeof(ThreeDsPoint)));
    array->points[1].y = 5;
    ThreeDsInsertChild(root, points);
    ThreeDsChunk* copy = nullptr;
    ThreeDsCopyChunk(root, &copy);
    // The original goes first, so a copy that merely shared its text or points would fail the
    // checks below.
    ThreeDsFreeChunk(&root);
    EXPECT_STREQ(static_cast<ThreeDsTextData*>(copy->data)->text, "Box01");
    auto* copied = static_cast<ThreeDsPointArrayData*>(copy->child->data);
    EXPECT_EQ(copied->count, 2);
    EXPECT_EQ(copied->points[1].y, 5);
    ThreeDsFreeChunk(&copy);
}

bool TreeHoldsData(const ThreeDsChunk* chunk)
{
    // Takes in the later siblings of the chunk passed as well as everything below it. NAMED_OBJECT
    // has no siblings in the test below, so there the answer is about that object alone.
    for (; chunk; chunk = chunk->next) {
        if (chunk->data || TreeHoldsData(chunk->child))
            return true;
    }
    return false;
}

// A record read out of a tree read from a file reads the tree itself and
// leaves it holding no data, as a copy taking the data along would; a tree
// holding a chunk made in memory is read out of a copy and the made chunk
// keeps its data.
TEST_F(ThreeDsChunkTreeTest, ARecordReadLeavesAFileTreeWithoutDataAndAMadeChunkWhole)
{
    Bytes name;
    PutText(name, "Box01");
    // One point whose coordinates are 0, 2.5 and 5, so y and z can be told apart in the checks.
    Bytes points;
    PutU16(points, 1);
    for (int k = 0; k < 3; ++k)
        PutF32(points, 2.5f * float(k));
    const Bytes file = Chunk(
        M3DMAGIC, Chunk(MDATA, Chunk(NAMED_OBJECT, Join({name, Chunk(N_TRI_OBJECT, Chunk(POINT_ARRAY, points))}))));
    struct Case {
        const char* what;
        bool addMadeChunk;
    };
    for (const Case& c : {Case{"read from a file", false}, Case{"with a chunk made in memory", true}}) {
        SCOPED_TRACE(c.what);
        ThreeDsFile* record = OpenMemory(file, kThreeDsModeRead);
        ThreeDsChunk* top = nullptr;
        ThreeDsReadChunkTree(record->slot, &top);
        ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
        ThreeDsChunk* object = nullptr;
        ThreeDsFindChunk(top, NAMED_OBJECT, &object);
        ASSERT_NE(object, nullptr);
        // Data read before the record's read goes with it.
        ASSERT_NE(ThreeDsGetChunkData(object), nullptr);
        if (c.addMadeChunk) {
            ThreeDsChunk* color = nullptr;
            static_cast<ThreeDsByteData*>(ThreeDsNewChunkWithData(&color, MESH_COLOR))->value = 7;
            // Goes under N_TRI_OBJECT, the object's child, so the made chunk has to be found below
            // the top of the record.
            ThreeDsInsertChild(object->child, color);
        }
        ThreeDsChunk* readFrom = ThreeDsBeginRecordRead(object);
        ASSERT_NE(readFrom, nullptr);
        // A tree wholly from the file is read in place; one made chunk anywhere below is enough to
        // get a copy instead.
        EXPECT_EQ(readFrom == object, !c.addMadeChunk);
        EXPECT_STREQ(static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(readFrom))->text, "Box01");
        ThreeDsChunk* pointArray = nullptr;
        ThreeDsFindChunk(readFrom, POINT_ARRAY, &pointArray);
        auto* array = static_cast<ThreeDsPointArrayData*>(ThreeDsGetChunkData(pointArray));
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(array->count, 1);
        EXPECT_EQ(array->points[0].z, 5.0f);
        // Needs both pointers, since readFrom may be the object itself or a separate copy. It is
        // nulled in either case and must not be used afterwards.
        ThreeDsEndRecordRead(object, &readFrom);
        EXPECT_EQ(readFrom, nullptr);
        // After the read no file data may remain loaded, not even the name read beforehand, so any
        // data found belongs to the made chunk.
        EXPECT_EQ(TreeHoldsData(object), c.addMadeChunk);
        ThreeDsChunk* color = nullptr;
        ThreeDsFindChunk(object, MESH_COLOR, &color);
        if (c.addMadeChunk) {
            ASSERT_NE(color, nullptr);
            ASSERT_NE(color->data, nullptr);
            EXPECT_EQ(static_cast<ThreeDsByteData*>(color->data)->value, 7);
        }
        // The file's chunks read again alike.
        ThreeDsFindChunk(object, POINT_ARRAY, &pointArray);
        array = static_cast<ThreeDsPointArrayData*>(ThreeDsGetChunkData(pointArray));
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->points[0].y, 2.5f);
        EXPECT_STREQ(static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(object))->text, "Box01");
        ThreeDsFreeChunk(&top);
        // Closed after the tree is freed, because the tree's chunks go back to this file whenever
        // their data is asked for.
        ThreeDsCloseFile(record);
    }
}

TEST_F(ThreeDsChunkTreeTest, NameListGrowsByFiveSlots)
{
    ThreeDsNameList* list = nullptr;
    ThreeDsNameListCreate(&list, 0);
    EXPECT_EQ(list->capacity, 5u);
    for (int i = 0; i < 6; ++i)
        ThreeDsNameListAdd(&list, ("name" + std::to_string(i)).c_str());
    EXPECT_EQ(list->count, 6u);
    EXPECT_EQ(list->capacity, 10u);
    EXPECT_STREQ(list->names[5], "name5");
    ThreeDsNameListFree(&list);
    EXPECT_EQ(list, nullptr);
}

TEST_F(ThreeDsChunkTreeTest, NameIndexFindsTheFirstEntryOfAName)
{
    ThreeDsChunk chunks[3] = {};
    chunks[0].id = OBJECT_NODE_TAG;
    chunks[1].id = CAMERA_NODE_TAG;
    chunks[2].id = CAMERA_NODE_TAG;
    ThreeDsNameIndex* index = nullptr;
    // Four entries are made and three filled. The fourth has no name, and looking up "" must not
    // take it for an empty one.
    ThreeDsNameIndexCreate(&index, 4);
    const char* names[] = {"b", "a", "b"};
    for (int i = 0; i < 3; ++i)
        index->entries[i] = {ThreeDsStrDup(names[i]), &chunks[i]};
    EXPECT_EQ(ThreeDsNameIndexFind(index, "b")->chunk, &chunks[0]);
    // "b" stands at 0 and 2. Without an id the first wins; the id filter passes over entry 0, an
    // object node, and finds entry 2.
    EXPECT_EQ(ThreeDsNameIndexFind(index, "b", CAMERA_NODE_TAG)->chunk, &chunks[2]);
    EXPECT_EQ(ThreeDsNameIndexFind(index, "a", OBJECT_NODE_TAG), nullptr);
    EXPECT_EQ(ThreeDsNameIndexFind(index, ""), nullptr);
    ThreeDsNameIndexFree(&index);
    EXPECT_EQ(index, nullptr);
}

TEST_F(ThreeDsChunkTreeTest, NameIndexAppendsAfterLookupsKeepEveryNameFindable)
{
    // Appends past a lookup's sorted order, through several growths.
    std::vector<ThreeDsChunk> chunks(40);
    ThreeDsNameIndex* index = nullptr;
    ThreeDsNameIndexCreate(&index, 1);
    index->entries[0] = {ThreeDsStrDup("node0"), &chunks[0]};
    for (int i = 1; i < 40; ++i) {
        // Looking up the newest name before each append makes the next entry arrive after a search
        // has already run. Name order differs from append order too: "node10" sorts before
        // "node2".
        ASSERT_NE(ThreeDsNameIndexFind(index, ("node" + std::to_string(i - 1)).c_str()), nullptr) << i;
        ThreeDsNameIndexAppend(index, ("node" + std::to_string(i)).c_str(), &chunks[i]);
    }
    for (int i = 0; i < 40; ++i) {
        ThreeDsNameIndexEntry* entry = ThreeDsNameIndexFind(index, ("node" + std::to_string(i)).c_str());
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(entry->chunk, &chunks[i]);
    }
    EXPECT_FALSE(ThreeDsErrorsPending());
    ThreeDsNameIndexFree(&index);
}

TEST_F(ThreeDsChunkTreeTest, NameIndexLookupsMatchAScanInIndexOrderThroughAppendsAndChanges)
{
    // Names recur (and "" is a name), chunks differ in id; two entries are
    // left without a name. After every append each name is looked up with
    // every id and compared with a scan for the first match in index order.
    const char* pool[] = {"b", "a", "", "node10", "node2", "a"};
    const uint32_t ids[] = {OBJECT_NODE_TAG, CAMERA_NODE_TAG, TARGET_NODE_TAG};
    // Sized once and never grown, since the index keeps the addresses of these elements.
    std::vector<ThreeDsChunk> chunks(70);
    for (size_t i = 0; i < chunks.size(); ++i)
        chunks[i].id = ids[(i * 7) % 3];
    ThreeDsNameIndex* index = nullptr;
    ThreeDsNameIndexCreate(&index, 3);
    // Entries 0 and 2 stay nameless for now, and the lookups of "" in check must not return them.
    index->entries[1] = {ThreeDsStrDup("a"), &chunks[0]};
    const auto check = [&](int step) {
        // "node1" is never added, though "node10" begins with it, so a match on the beginning
        // alone would show up here.
        for (const char* name : {"a", "b", "", "node10", "node2", "node1", "c"}) {
            for (uint32_t id : {kThreeDsAnyChunkId, ids[0], ids[1], ids[2]}) {
                ThreeDsNameIndexEntry* expected = nullptr;
                for (uint32_t i = 0; i < index->count && !expected; ++i) {
                    ThreeDsNameIndexEntry& entry = index->entries[i];
                    if (entry.name && std::string(entry.name) == name &&
                        (id == kThreeDsAnyChunkId || entry.chunk->id == id))
                        expected = &entry;
                }
                ASSERT_EQ(ThreeDsNameIndexFind(index, name, id), expected) << step << " '" << name << "' " << id;
            }
        }
    };
    check(-1);
    for (int i = 1; i < 60; ++i) {
        // Steps backwards through the pool, from the second "a" at i = 1 to "b" at i = 6, and then
        // round again.
        ThreeDsNameIndexAppend(index, pool[(i * 5) % 6], &chunks[i]);
        check(i);
    }
    // Filled in place, then told.
    index->entries[0] = {ThreeDsStrDup("c"), &chunks[60]};
    // Writing to an entry directly goes round ThreeDsNameIndexAppend, so the index has to be told
    // before the next lookup.
    ThreeDsNameIndexChanged(index);
    check(60);
    // Now "c" stands at entry 0 as an object node and at the end as a camera node. A lookup with
    // any id must give entry 0, one for CAMERA_NODE_TAG the new entry.
    ThreeDsNameIndexAppend(index, "c", &chunks[61]);
    check(61);
    EXPECT_FALSE(ThreeDsErrorsPending());
    ThreeDsNameIndexFree(&index);
}

}  // namespace
