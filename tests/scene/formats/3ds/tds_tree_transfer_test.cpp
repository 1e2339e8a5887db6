#include "scene/formats/3ds/tds_database.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_keyframer.h"

#include "tds_test_support.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace tds_test;

Bytes ReadDataFile(const std::string& name)
{
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/data/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountChunks(const ThreeDsChunk* chunk)
{
    int count = 0;
    for (; chunk; chunk = chunk->next)
        count += 1 + CountChunks(chunk->child);
    return count;
}

class ThreeDsTreeTransferTest : public ToolkitTest {
protected:
    Bytes WriteTree(ThreeDsChunk* root)
    {
        ThreeDsFile* output = OpenMemory({});
        ThreeDsSetCurrentFile(output);
        ThreeDsSeek(0);
        ThreeDsWriteChunk(root, output->slot);
        return ContentOf(output);
    }
};

TEST_F(ThreeDsTreeTransferTest, RealFilesLoadCopyAndWriteBackByteForByte)
{
    struct Case {
        const char* name;
        int chunks;
    };
    // Chunk counts from the manifest, which counts the sub-chunks of every
    // chunk it walks.
    for (const Case& c : {Case{"cube_hierarchy.3ds", 153}, Case{"cube_with_materials.3ds", 109},
                          Case{"RotatingCube.3DS", 23}, Case{"test1.3ds", 201}}) {
        SCOPED_TRACE(c.name);
        ThreeDsClearErrors();
        const Bytes original = ReadDataFile(c.name);
        ASSERT_FALSE(original.empty());
        ThreeDsFile* input = OpenMemory(original);
        ThreeDsChunk* root = nullptr;
        ThreeDsReadChunkTree(input->slot, &root);
        ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
        EXPECT_EQ(root->id, M3DMAGIC);
        EXPECT_GE(CountChunks(root), c.chunks);

        // Written straight from the file, data read on demand.
        EXPECT_EQ(WriteTree(root), original);
        // Loaded whole, copied, the file closed: the copy still writes it.
        ThreeDsLoadChunkTree(root);
        ThreeDsChunk* copy = nullptr;
        ThreeDsCopyChunk(root, &copy);
        ThreeDsFreeChunk(&root);
        ThreeDsCloseFile(input);
        EXPECT_EQ(WriteTree(copy), original);
        EXPECT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
        ThreeDsFreeChunk(&copy);
    }
}

TEST_F(ThreeDsTreeTransferTest, CopyOfAFileBackedTreeTakesItsDataAndTheSourceReadsAgain)
{
    const Bytes original = ReadDataFile("RotatingCube.3DS");
    ThreeDsFile* input = OpenMemory(original);
    ThreeDsChunk* root = nullptr;
    ThreeDsReadChunkTree(input->slot, &root);
    ThreeDsChunk* version = nullptr;
    ThreeDsFindChunk(root, MESH_VERSION, &version);
    ASSERT_NE(version, nullptr);
    void* data = ThreeDsGetChunkData(version);
    ASSERT_NE(data, nullptr);
    ThreeDsChunk* copy = nullptr;
    ThreeDsCopyChunk(root, &copy);
    ThreeDsChunk* copiedVersion = nullptr;
    ThreeDsFindChunk(copy, MESH_VERSION, &copiedVersion);
    EXPECT_EQ(copiedVersion->data, data);
    EXPECT_EQ(version->data, nullptr);
    auto* again = static_cast<ThreeDsInt32Data*>(ThreeDsGetChunkData(version));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->value, static_cast<ThreeDsInt32Data*>(data)->value);
    ThreeDsFreeChunk(&copy);
    ThreeDsFreeChunk(&root);
}

TEST_F(ThreeDsTreeTransferTest, WrongStoredLengthsAreWrittenTrue)
{
    Bytes version;
    PutU32(version, 3);
    Bytes file = Chunk(0x4D4D, Chunk(0x0002, version));
    // The root claims 4 bytes more than its chunks fill: the file ends
    // inside it and reading stops with a short read...
    file[2] += 4;
    ThreeDsFile* input = OpenMemory(file);
    ThreeDsChunk* root = nullptr;
    ThreeDsReadChunkTree(input->slot, &root);
    EXPECT_EQ(ThreeDsErrorList()[0].code, ERR_READING_FILE);
    EXPECT_EQ(ThreeDsLastError(), ERR_READING_DATABASE);
    ThreeDsFreeChunk(&root);
    ThreeDsClearErrors();
    // ... while a root whose length is right but whose stored child length
    // is patched in memory gets its true length back on writing.
    file[2] -= 4;
    input = OpenMemory(file);
    ThreeDsReadChunkTree(input->slot, &root);
    ASSERT_FALSE(ThreeDsErrorsPending());
    root->length = 99;
    EXPECT_EQ(WriteTree(root), file);
    EXPECT_EQ(root->length, file.size());
    ThreeDsFreeChunk(&root);
}

TEST_F(ThreeDsTreeTransferTest, ClearedChunksAndParentNamesAreNotWritten)
{
    Bytes version;
    PutU32(version, 3);
    const Bytes file = Chunk(0x4D4D, Join({Chunk(0x0002, version), Chunk(0x0100, {0, 0, 0x80, 0x3F})}));
    ThreeDsFile* input = OpenMemory(file);
    ThreeDsChunk* root = nullptr;
    ThreeDsReadChunkTree(input->slot, &root);
    ThreeDsChunk* scale = nullptr;
    ThreeDsFindChunk(root, 0x0100, &scale);
    ThreeDsClearChunk(scale);
    EXPECT_EQ(scale->id, 0u);
    ThreeDsAddParentName(root, "nobody");
    EXPECT_EQ(WriteTree(root), Chunk(0x4D4D, Chunk(0x0002, version)));
    ThreeDsFreeChunk(&root);
}

TEST_F(ThreeDsTreeTransferTest, BadStructureIsAnInvalidChunk)
{
    Bytes shortChild = Chunk(0x3D3D, {0x02, 0x00, 0x03, 0x00, 0x00, 0x00});
    Bytes pastParent = Chunk(0x3D3D, Chunk(0x0002, {1, 0, 0, 0}));
    pastParent[8] = 0x40;
    Bytes deep = Chunk(0x3D3D, {});
    for (int i = 0; i < 80; ++i)
        deep = Chunk(0x3D3D, deep);
    for (const Bytes& inner : {shortChild, pastParent, deep}) {
        ThreeDsClearErrors();
        ThreeDsFile* input = OpenMemory(Chunk(0x4D4D, inner));
        ThreeDsChunk* root = nullptr;
        ThreeDsReadChunkTree(input->slot, &root);
        EXPECT_TRUE(ThreeDsErrorsPending());
        const ThreeDsErrorEntry* list = ThreeDsErrorList();
        EXPECT_EQ(list[0].code, ERR_INVALID_CHUNK);
        EXPECT_EQ(list[1].code, ERR_READING_DATABASE);
        ThreeDsFreeChunk(&root);
    }
}

TEST_F(ThreeDsTreeTransferTest, PayloadsMadeOfSubChunksAreWrittenOnce)
{
    const Bytes entry = Chunk(0x8001, Join({Chunk(0x8002, {'a', 'p', 'p', 0}), Chunk(0x8003, {'s', 0})}));
    const Bytes group = Chunk(0x8009, {1, 2, 3, 4, 5});
    const Bytes section = Chunk(0x8000, Join({entry, group}));
    const Bytes file = Chunk(0x4D4D, section);
    ThreeDsFile* input = OpenMemory(file);
    ThreeDsChunk* root = nullptr;
    ThreeDsReadChunkTree(input->slot, &root);
    ASSERT_FALSE(ThreeDsErrorsPending());
    ThreeDsLoadChunkTree(root);
    // The entry is written once, as its sub-chunks; the group keeps its
    // payload.
    EXPECT_EQ(WriteTree(root), file);
    ThreeDsFreeChunk(&root);

    // Chunks whose payload is their sub-chunks are written once.
    const Bytes magics = Chunk(0x4D4D, Join({Chunk(0x2D2D, Chunk(0x0011, {1, 2, 3})), Chunk(0x3DFF, Chunk(0x0030, {5, 0})),
                                             Chunk(0xD000, Join({{9, 8, 7, 6}, Chunk(0x0030, {4, 0})}))}));
    input = OpenMemory(magics);
    ThreeDsReadChunkTree(input->slot, &root);
    ThreeDsLoadChunkTree(root);
    EXPECT_EQ(WriteTree(root), magics);
    ThreeDsFreeChunk(&root);

    // A foreign chunk inside an entry ends the entry.
    const Bytes foreign = Chunk(0x4D4D, Chunk(0x8000, Chunk(0x8001, Join({Chunk(0x0030, {1, 0}), Chunk(0x8002, {0})}))));
    input = OpenMemory(foreign);
    ThreeDsReadChunkTree(input->slot, &root);
    ASSERT_FALSE(ThreeDsErrorsPending());
    ThreeDsChunk* readEntry = nullptr;
    ThreeDsFindChunk(root, 0x8001, &readEntry);
    ASSERT_NE(readEntry, nullptr);
    EXPECT_EQ(readEntry->child, nullptr);
    ThreeDsFreeChunk(&root);
}

// The notes a tree read left, in order.
std::vector<std::string> ReadNotes()
{
    std::vector<std::string> notes;
    for (int i = 0; i < ThreeDsReadNoteCount() && ThreeDsReadNoteAt(i); ++i)
        notes.push_back(ThreeDsReadNoteAt(i));
    return notes;
}

// Where the scene's chunks stand, the optional ones files carry read with no
// note; a chunk of an id the reader does not know, or one its holder does
// not hold, is noted once with its place and size, and what stands inside a
// noted chunk is not looked at.
TEST_F(ThreeDsTreeTransferTest, ChunksTheReaderDoesNotKnowWhereTheSceneStandsAreNoted)
{
    Bytes f32(4, 0);
    const Bytes xdata = Chunk(0x8000, Chunk(0x8001, Chunk(0x8002, {'a', 0})));
    const Bytes mesh = Chunk(0x4100, Join({Chunk(0x4110, {0, 0}), Chunk(0x4165, {1}), Chunk(0x4160, Bytes(48, 0))}));
    const Bytes object = Chunk(0x4000, Join({{'a', 0}, Chunk(0x4010, {}), mesh, xdata}));
    const Bytes editor = Chunk(0x3D3D, Join({Chunk(0x3D3E, f32), Chunk(0x0100, f32), Chunk(0x1400, f32),
                                             Chunk(0x2100, Chunk(0x0010, Bytes(12, 0))), Chunk(0x2310, {}),
                                             Chunk(0x3000, Chunk(0x3010, Bytes(16, 0))), Chunk(0x7001, Bytes(14, 0)),
                                             xdata, object}));
    const Bytes node = Chunk(0xB002, Join({Chunk(0xB030, {0, 0}), Chunk(0xB010, {'a', 0, 0, 0, 0, 0, 0xFF, 0xFF}),
                                           Chunk(0xB014, Bytes(24, 0)), Chunk(0xB015, f32), xdata}));
    const Bytes keyframer = Chunk(0xB000, Join({Chunk(0xB00A, {5, 0, 0, 30, 0, 0, 0}), node}));
    const Bytes whole = Chunk(0x4D4D, Join({Chunk(0x0002, f32), editor, keyframer, xdata}));
    ThreeDsClearReadNotes();
    ThreeDsChunk* root = nullptr;
    ThreeDsReadChunkTree(OpenMemory(whole)->slot, &root);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_EQ(ReadNotes(), std::vector<std::string>{});
    ThreeDsFreeChunk(&root);

    // An unknown id in a node (at 18), a node tag in the main chunk (at 26)
    // holding a chunk of an unknown id, and a light inside a mesh (at 58).
    const Bytes odd =
        Chunk(0x4D4D, Join({Chunk(0xB000, Chunk(0xB002, Chunk(0xB0F0, {1, 2}))), Chunk(0xB001, Chunk(0x9999, {})),
                            Chunk(0x3D3D, Chunk(0x4000, Join({{'b', 0}, Chunk(0x4100, Chunk(0x4600, Bytes(12, 0)))})))}));
    ThreeDsClearReadNotes();
    ThreeDsReadChunkTree(OpenMemory(odd)->slot, &root);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_EQ(ReadNotes(),
              (std::vector<std::string>{
                  "chunk 0xB0F0 at byte 18, 8 bytes, inside OBJECT_NODE_TAG: an id the reader does not know, passed over",
                  "AMBIENT_NODE_TAG (0xB001) at byte 26, 12 bytes, inside M3DMAGIC: no chunk it holds, passed over",
                  "N_DIRECT_LIGHT (0x4600) at byte 58, 18 bytes, inside N_TRI_OBJECT: no chunk it holds, passed over"}));
    ThreeDsFreeChunk(&root);
    ThreeDsClearReadNotes();
}

// A sub-chunk its holder holds once met a second time (a track, a mesh's
// list, a material's colour, a map's name) is noted with its place and left
// out of the tree, so the first is what is read; the chunks a holder holds
// many of (objects, material groups, nodes) are not. A chunk that is its
// own data alone holds no sub-chunk: one there is noted.
TEST_F(ThreeDsTreeTransferTest, ASecondChunkWhereTheFileHoldsOneIsNotedAndLeftOut)
{
    Bytes f32(4, 0);
    const Bytes matrix = Chunk(0x4160, Bytes(48, 0));
    const Bytes group = Chunk(0x4130, {'m', 0, 0, 0});
    const Bytes faces = Chunk(0x4120, Join({{0, 0}, group, group, Chunk(0x4150, {})}));
    const Bytes mesh = Chunk(0x4100, Join({Chunk(0x4110, {0, 0}), faces, matrix}));
    const Bytes object = Chunk(0x4000, Join({{'a', 0}, mesh}));
    const Bytes track = Chunk(0xB020, Bytes(14, 0));
    const Bytes node = Chunk(0xB002, Join({Chunk(0xB010, {'a', 0, 0, 0, 0, 0, 0xFF, 0xFF}), track}));
    const Bytes map = Chunk(0xA200, Join({Chunk(0xA300, {'t', 0}), Chunk(0x0030, {1, 0})}));
    const Bytes material = Chunk(0xAFFF, Join({Chunk(0xA000, {'m', 0}), map}));
    const Bytes sound = Chunk(0x4D4D, Join({Chunk(0x3D3D, Join({material, material, object, object})),
                                            Chunk(0xB000, Join({node, node}))}));
    struct Case {
        Bytes file;
        std::vector<std::string> noted;
        uint32_t id;  // of the chunk met once in the tree read
    };
    const Case cases[] = {
        {sound, {}, 0xB020},
        // Two position tracks in a node (the second at 38).
        {Chunk(0x4D4D, Chunk(0xB000, Chunk(0xB002, Join({track, track})))),
         {"POS_TRACK_TAG at byte 38, 20 bytes, inside OBJECT_NODE_TAG at byte 12: a second one where the file holds "
          "one, passed over"},
         0xB020},
        // Two placements in a mesh (the second at 80).
        {Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, Join({{'a', 0}, Chunk(0x4100, Join({matrix, matrix}))})))),
         {"MESH_MATRIX at byte 80, 54 bytes, inside N_TRI_OBJECT at byte 20: a second one where the file holds one, "
          "passed over"},
         0x4160},
        // Two names in a map (the second at 32).
        {Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0xAFFF, Chunk(0xA200, Join({Chunk(0xA300, {'t', 0}),
                                                                        Chunk(0xA300, {'u', 0})}))))),
         {"MAT_MAPNAME at byte 32, 8 bytes, inside MAT_TEXMAP at byte 18: a second one where the file holds one, "
          "passed over"},
         0xA300},
        // A material group inside a placement, at 80.
        {Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, Join({{'a', 0}, Chunk(0x4100, Chunk(0x4160, Join({Bytes(48, 0), group})))})))),
         {"MSH_MAT_GROUP (0x4130) at byte 80, 10 bytes, inside MESH_MATRIX: no chunk it holds, passed over"},
         0x4130},
    };
    for (const Case& c : cases) {
        ThreeDsClearReadNotes();
        ThreeDsChunk* root = nullptr;
        ThreeDsReadChunkTree(OpenMemory(c.file)->slot, &root);
        ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
        EXPECT_EQ(ReadNotes(), c.noted);
        ThreeDsChunk* first = nullptr;
        ThreeDsFindChunk(root, c.id, &first);
        ASSERT_NE(first, nullptr);
        ThreeDsChunk* second = nullptr;
        ThreeDsFindSibling(first->next, c.id, &second);
        EXPECT_EQ(second, nullptr);
        ThreeDsFreeChunk(&root);
    }
    ThreeDsClearReadNotes();
}

}  // namespace

namespace {

using namespace tds_test;

class ThreeDsFileTableTest : public ToolkitTest {};

TEST_F(ThreeDsFileTableTest, FilesOpenIntoSlotsByPathAndMode)
{
    const std::string path = std::string(TEST_SOURCE_DIR) + "/data/RotatingCube.3DS";
    ThreeDsFile* file = ThreeDsOpenFile(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->mode, kThreeDsModeRead);
    EXPECT_EQ(ThreeDsOpenFile(path.c_str(), "rb"), file);
    EXPECT_EQ(ThreeDsFindOpenFile(path.c_str()), file);
    ThreeDsChunk* root = nullptr;
    ThreeDsReadChunkTree(file->slot, &root);
    ASSERT_FALSE(ThreeDsErrorsPending());
    EXPECT_EQ(ThreeDsDatabaseKind(nullptr), 0);
    ThreeDsFreeChunk(&root);
    const uint8_t slot = file->slot;
    ThreeDsCloseFile(file);
    EXPECT_FALSE(ThreeDsIsFileOpen(slot));

    EXPECT_EQ(ThreeDsOpenFile(path.c_str(), "a"), nullptr);
    EXPECT_EQ(ThreeDsLastError(), ERR_INIT_FAILED);
    // Nothing opens while an error is pending.
    EXPECT_EQ(ThreeDsOpenFile(path.c_str(), "r"), nullptr);
    ThreeDsClearErrors();
    EXPECT_EQ(ThreeDsOpenFile((path + ".missing").c_str(), "r"), nullptr);
    EXPECT_EQ(ThreeDsLastError(), ERR_OPENING_FILE);
}

TEST_F(ThreeDsFileTableTest, TheTableHolds252FilesAndReusesFreedSlots)
{
    ThreeDsFile* files[kThreeDsMaxFiles] = {};
    for (ThreeDsFile*& file : files)
        file = OpenMemory({});
    EXPECT_EQ(files[kThreeDsMaxFiles - 1]->slot, kThreeDsMaxFiles - 1);
    EXPECT_EQ(OpenMemory({}), nullptr);
    EXPECT_EQ(ThreeDsLastError(), ERR_TOO_MANY_FILES);
    ThreeDsClearErrors();
    ThreeDsCloseFile(files[7]);
    EXPECT_EQ(OpenMemory({})->slot, 7);
    // Slot 255 names no file and leaves the current one.
    ThreeDsSetCurrentFile(files[3]);
    ThreeDsSetCurrentFileBySlot(kThreeDsNoSlot);
    EXPECT_EQ(ThreeDsCurrentFile(), files[3]);
}

}  // namespace
