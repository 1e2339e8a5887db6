/*
 * Checks whole-scene handling: creating, writing, loading, detaching and copying a database of
 * each kind, and what is left after a damaged or misused file. A typical test fills database,
 * passes it through a memory file into reloaded, and then looks up chunks in the reloaded tree.
 * Both pointers belong to the fixture, which releases them after each test, so test bodies can
 * stop at a failed ASSERT without leaking. Expected failures are read from the library's error
 * list, which otherwise has to stay empty.
 */
#include "scene/formats/3ds/tds_database.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_keyframer.h"

#include "tds_test_support.h"

#include <string>

namespace {

using namespace tds_test;

class ThreeDsDatabaseTest : public ToolkitTest {
protected:
    void TearDown() override
    {
        // Tests that never reload leave reloaded at nullptr, so the release also runs on null
        // pointers.
        ThreeDsReleaseDatabase(&database);
        ThreeDsReleaseDatabase(&reloaded);
        ToolkitTest::TearDown();
    }

    // Writes the database into a new write-only memory file and loads its
    // bytes again into reloaded.
    Bytes WriteAndReload()
    {
        ThreeDsFile* output = OpenMemory({}, kThreeDsModeWrite);
        ThreeDsWriteDatabase(output, database);
        // The bytes are taken while the output record is still open; the load below then works on
        // a second record made from them.
        const Bytes written = ContentOf(output);
        ThreeDsInitDatabase(&reloaded);
        ThreeDsLoadDatabase(OpenMemory(written, kThreeDsModeRead), reloaded);
        return written;
    }

    // Gives -1 both for a missing chunk and for one without data, so a test that expects a real
    // version number fails in either case instead of crashing.
    static int32_t StoredInt(ThreeDsChunk* root, uint32_t id)
    {
        ThreeDsChunk* chunk = nullptr;
        ThreeDsFindChunk(root, id, &chunk);
        auto* data = chunk ? static_cast<ThreeDsInt32Data*>(ThreeDsGetChunkData(chunk)) : nullptr;
        return data ? data->value : -1;
    }

    ThreeDsDatabase* database = nullptr;
    ThreeDsDatabase* reloaded = nullptr;
};

TEST_F(ThreeDsDatabaseTest, NewSceneIsWrittenWithItsLengthAndReleaseTwoVersions)
{
    ThreeDsInitDatabase(&database);
    ThreeDsCreateDatabase(database, 1);
    EXPECT_EQ(ThreeDsDatabaseKind(database), 1);
    const Bytes written = WriteAndReload();
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    ASSERT_GE(written.size(), 6u);
    EXPECT_EQ(written[0], 0x4D);
    EXPECT_EQ(written[1], 0x4D);
    // Bytes 2 to 5 hold the root chunk's length, low byte first, and it counts the header too, so
    // it equals the file size. The top byte is widened to unsigned before the shift so that it
    // cannot run into the sign bit of int.
    EXPECT_EQ(uint32_t(written[2] | written[3] << 8 | written[4] << 16 | uint32_t(written[5]) << 24), written.size());

    EXPECT_EQ(ThreeDsDatabaseKind(reloaded), 1);
    EXPECT_EQ(StoredInt(reloaded->topChunk, M3D_VERSION), 3);
    EXPECT_EQ(StoredInt(reloaded->topChunk, MESH_VERSION), 3);
    ThreeDsChunk* header = nullptr;
    ThreeDsFindChunk(reloaded->topChunk, KFHDR, &header);
    ASSERT_NE(header, nullptr);
    auto* kfhdr = static_cast<ThreeDsKfHdrData*>(ThreeDsGetChunkData(header));
    ASSERT_NE(kfhdr, nullptr);
    EXPECT_EQ(kfhdr->revision, 5);
    EXPECT_EQ(kfhdr->animationLength, 30);
    EXPECT_STREQ(kfhdr->name, "");
}

TEST_F(ThreeDsDatabaseTest, KindsOfNewDatabases)
{
    ThreeDsInitDatabase(&database);
    for (int kind : {0, 1, 2, 3}) {
        ThreeDsCreateDatabase(database, kind);
        EXPECT_EQ(ThreeDsDatabaseKind(database), kind);
        ThreeDsChunk* mdata = nullptr;
        ThreeDsFindChunk(database->topChunk, MDATA, &mdata);
        // Kinds 1 and 2 start with an MDATA chunk, while 0 and 3 do not. The same database is
        // created anew on each pass, so this also shows that no MDATA is left over from kind 2
        // when kind 3 follows.
        EXPECT_EQ(mdata != nullptr, kind == 1 || kind == 2) << kind;
    }
    EXPECT_FALSE(ThreeDsErrorsPending());
}

TEST_F(ThreeDsDatabaseTest, UnknownTopChunkLoadsAsKindZeroWithoutChildren)
{
    ThreeDsInitDatabase(&database);
    ThreeDsLoadDatabase(OpenMemory(Chunk(0x1234, Chunk(0x0002, {3, 0, 0, 0})), kThreeDsModeRead), database);
    EXPECT_FALSE(ThreeDsErrorsPending());
    ASSERT_NE(database->topChunk, nullptr);
    EXPECT_EQ(ThreeDsDatabaseKind(database), 0);
    EXPECT_EQ(database->topChunk->child, nullptr);
}

TEST_F(ThreeDsDatabaseTest, TruncatedFileIsAReadErrorAndKeepsWhatWasRead)
{
    const Bytes whole = Chunk(0x4D4D, Join({Chunk(0x0002, {3, 0, 0, 0}), Chunk(0x3D3D, Chunk(0x0100, {0, 0, 0x80, 0x3F}))}));
    // The whole file is 32 bytes: a 6-byte root header, a 10-byte version chunk and a 16-byte
    // section. A cut at 30 leaves half of the last float, and a cut at 25 ends inside the header
    // of the innermost chunk, which starts at 22.
    for (size_t cut : {whole.size() - 2, whole.size() - 7}) {
        SCOPED_TRACE(cut);
        ThreeDsClearErrors();
        ThreeDsInitDatabase(&database);
        ThreeDsLoadDatabase(OpenMemory(Bytes(whole.begin(), whole.begin() + long(cut)), kThreeDsModeRead), database);
        const ThreeDsErrorEntry* list = ThreeDsErrorList();
        // The read failure stands in entry 0, and the codes of the database steps around it
        // follow.
        EXPECT_EQ(list[0].code, ERR_READING_FILE);
        EXPECT_EQ(list[1].code, ERR_READING_DATABASE);
        EXPECT_EQ(list[2].code, ERR_CREATING_DATABASE);
        ASSERT_NE(database->topChunk, nullptr);
        ASSERT_NE(database->topChunk->child, nullptr);
        EXPECT_EQ(database->topChunk->child->id, M3D_VERSION);
        ThreeDsReleaseDatabase(&database);
    }
}

TEST_F(ThreeDsDatabaseTest, FilesInTheWrongModeAreLeftAlone)
{
    // The stored version is 1, so the 3 found at the end can only come from the stamping.
    const Bytes scene = Chunk(0x4D4D, Chunk(0x0002, {1, 0, 0, 0}));
    ThreeDsInitDatabase(&database);
    ThreeDsLoadDatabase(OpenMemory({}, kThreeDsModeWrite), database);
    EXPECT_EQ(database->topChunk, nullptr);

    ThreeDsFile* input = OpenMemory(scene, kThreeDsModeRead);
    ThreeDsLoadDatabase(input, database);
    ASSERT_FALSE(ThreeDsErrorsPending());
    // Writing to a read file stamps the versions but writes nothing.
    ThreeDsWriteDatabase(input, database);
    EXPECT_FALSE(ThreeDsErrorsPending());
    EXPECT_EQ(ContentOf(input), scene);
    EXPECT_EQ(StoredInt(database->topChunk, M3D_VERSION), 3);
}

TEST_F(ThreeDsDatabaseTest, DetachedDatabaseOutlivesItsFile)
{
    // The last four bytes are 0x3F800000 with the low byte first, which is the float 1.0 expected
    // at the end.
    const Bytes scene = Chunk(0x4D4D, Join({Chunk(0x0002, {3, 0, 0, 0}), Chunk(0x3D3D, Chunk(0x0100, {0, 0, 0x80, 0x3F}))}));
    ThreeDsInitDatabase(&database);
    ThreeDsFile* input = OpenMemory(scene, kThreeDsModeRead);
    ThreeDsLoadDatabase(input, database);
    // Detaching has to come before the close, because the write below needs the chunk data when
    // the input record is gone.
    ThreeDsDetachDatabase(database);
    ThreeDsCloseFile(input);
    ASSERT_FALSE(ThreeDsErrorsPending());
    WriteAndReload();
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    ThreeDsChunk* scale = nullptr;
    ThreeDsFindChunk(reloaded->topChunk, MASTER_SCALE, &scale);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(static_cast<ThreeDsFloatData*>(ThreeDsGetChunkData(scale))->value, 1.0f);
}

TEST_F(ThreeDsDatabaseTest, CopyReplacesTheDestinationTree)
{
    ThreeDsInitDatabase(&database);
    // Source and destination get different kinds, so kind 3 in the destination proves that its old
    // tree was replaced; the differing root pointers show that the tree is not shared.
    ThreeDsCreateDatabase(database, 3);
    ThreeDsInitDatabase(&reloaded);
    ThreeDsCreateDatabase(reloaded, 1);
    ThreeDsCopyDatabase(database, reloaded);
    EXPECT_FALSE(ThreeDsErrorsPending());
    EXPECT_EQ(ThreeDsDatabaseKind(reloaded), 3);
    EXPECT_NE(reloaded->topChunk, database->topChunk);
    ThreeDsCopyDatabase(nullptr, reloaded);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_ARG);
}

}  // namespace
