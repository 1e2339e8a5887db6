// Files larger than the toolkit's file window: every value comes back as
// written wherever it falls, the file is not repositioned once per chunk
// when it is read or written, and a file cut short past the first window
// fails as a short file does; a small file gets a small window.
#include "scene/formats/3ds/tds_records.h"

#include "tds_test_support.h"

#include <algorithm>
#include <vector>

namespace {

using namespace tds_test;

// Counts what moves the file or asks its size.
class CountingMemoryFile : public OwnedMemoryFile {
public:
    bool Seek(int64_t offset, int origin) override
    {
        ++seeks;
        return OwnedMemoryFile::Seek(offset, origin);
    }
    int64_t GetSize() override
    {
        ++sizes;
        return OwnedMemoryFile::GetSize();
    }
    int seeks = 0;
    int sizes = 0;
};

// Mesh i has its own count of vertices (mesh 3 more than a window holds)
// and values no other mesh has.
uint16_t VertexCount(int mesh) { return uint16_t(mesh == 3 ? 6000 : 37 + (mesh * 7) % 50); }

ThreeDsPoint VertexOf(int mesh, int vertex) { return {float(mesh), float(vertex), float(mesh * 100000 + vertex) * 0.5f}; }

ThreeDsFace FaceOf(int mesh, int face, uint16_t count)
{
    return {uint16_t(face % count), uint16_t((face + 1) % count), uint16_t((face + mesh + 2) % count), uint16_t(face & 7)};
}

class ThreeDsReadViewTest : public ToolkitTest {
protected:
    static constexpr int kMeshes = 400;

    void SetUp() override
    {
        ToolkitTest::SetUp();
        ThreeDsDatabase* database = nullptr;
        ThreeDsInitDatabase(&database);
        ThreeDsCreateDatabase(database, 1);
        for (int m = 0; m < kMeshes; ++m) {
            const uint16_t count = VertexCount(m);
            ThreeDsMeshObject* mesh = nullptr;
            ThreeDsInitMeshObject(&mesh, count, count, 0);
            std::snprintf(mesh->name, sizeof(mesh->name), "M%d", m);
            for (int v = 0; v < count; ++v) {
                mesh->vertices[v] = VertexOf(m, v);
                mesh->faces[v] = FaceOf(m, v, count);
            }
            ThreeDsPutMesh(database, mesh);
            ThreeDsFreeMeshObject(&mesh);
        }
        auto* file = new CountingMemoryFile;
        file->OpenMemory(ZevMalloc(1), 0);
        ThreeDsFile* output = ThreeDsOpenFileObject(file, "memory", kThreeDsModeWrite);
        ThreeDsWriteDatabase(output, database);
        bytes = ContentOf(output);
        writeSeeks = file->seeks;
        ThreeDsCloseFile(output);
        ThreeDsReleaseDatabase(&database);
        ASSERT_FALSE(ThreeDsErrorsPending());
    }

    void TearDown() override
    {
        ThreeDsReleaseDatabase(&loaded);
        ToolkitTest::TearDown();
    }

    // The bytes loaded from a counting memory file open for reading only.
    CountingMemoryFile* Load(const Bytes& content)
    {
        void* block = ZevMalloc(content.size() + 1);
        memcpy(block, content.data(), content.size());
        auto* file = new CountingMemoryFile;
        file->OpenMemory(block, int64_t(content.size()));
        ThreeDsInitDatabase(&loaded);
        ThreeDsLoadDatabase(ThreeDsOpenFileObject(file, "memory", kThreeDsModeRead), loaded);
        return file;
    }

    Bytes bytes;
    int writeSeeks = 0;
    ThreeDsDatabase* loaded = nullptr;
};

TEST_F(ThreeDsReadViewTest, EveryMeshReadsBackAsWrittenAcrossTheWindowsEdges)
{
    ASSERT_GT(bytes.size(), 4u * 65536u);
    Load(bytes);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    ASSERT_EQ(ThreeDsMeshCount(loaded), uint32_t(kMeshes));
    int wrong = 0;
    for (int m = 0; m < kMeshes; ++m) {
        ThreeDsMeshObject* mesh = nullptr;
        ThreeDsGetMeshByIndex(loaded, uint32_t(m), &mesh);
        ASSERT_NE(mesh, nullptr);
        const uint16_t count = VertexCount(m);
        ASSERT_EQ(mesh->vertexCount, count);
        ASSERT_EQ(mesh->faceCount, count);
        for (int v = 0; v < count; ++v) {
            const ThreeDsPoint point = VertexOf(m, v);
            const ThreeDsFace face = FaceOf(m, v, count);
            wrong += memcmp(&mesh->vertices[v], &point, sizeof(point)) != 0;
            wrong += mesh->faces[v].v1 != face.v1 || mesh->faces[v].v2 != face.v2 || mesh->faces[v].v3 != face.v3 ||
                     mesh->faces[v].flags != face.flags;
        }
        ThreeDsFreeMeshObject(&mesh);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(ThreeDsErrorsPending());
}

TEST_F(ThreeDsReadViewTest, ChunksAreNotEachASeekOfTheFile)
{
    CountingMemoryFile* file = Load(bytes);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    for (int m = 0; m < kMeshes; ++m) {
        ThreeDsMeshObject* mesh = nullptr;
        ThreeDsGetMeshByIndex(loaded, uint32_t(m), &mesh);
        ThreeDsFreeMeshObject(&mesh);
    }
    ASSERT_FALSE(ThreeDsErrorsPending());
    // Each mesh is five chunks and more; the file is a few windows long.
    EXPECT_LT(file->seeks, kMeshes / 4);
    EXPECT_LE(file->sizes, 1);
}

TEST_F(ThreeDsReadViewTest, WritingDoesNotMoveTheFileForEachChunkLength)
{
    // Every chunk's length is patched after its sub-chunks are written.
    EXPECT_LT(writeSeeks, kMeshes / 4);
}

TEST_F(ThreeDsReadViewTest, AFileCutPastTheFirstWindowIsAShortRead)
{
    for (size_t cut : {bytes.size() * 3 / 4, bytes.size() - 3}) {
        SCOPED_TRACE(cut);
        ThreeDsClearErrors();
        ThreeDsReleaseDatabase(&loaded);
        Load(Bytes(bytes.begin(), bytes.begin() + long(cut)));
        const ThreeDsErrorEntry* list = ThreeDsErrorList();
        EXPECT_EQ(list[0].code, ERR_READING_FILE);
        EXPECT_EQ(list[1].code, ERR_READING_DATABASE);
    }
}

// Bytes taken straight out of the window are the bytes a read copies, and
// move the position as it does; where the window does not hold them all
// nothing is taken and nothing moves. Random places and sizes over a file
// of several windows, its edges and its end among them.
TEST_F(ToolkitTest, BytesTakenFromTheWindowAreThoseAReadGives)
{
    Bytes content(3 * 65536 + 1234);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t((i * 2654435761u) >> 13);
    ThreeDsFile* input = OpenMemory(content, kThreeDsModeRead);
    ThreeDsSetCurrentFile(input);
    uint32_t state = 12345;
    auto next = [&state](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    const int64_t size = int64_t(content.size());
    int taken = 0;
    int refused = 0;
    int wrong = 0;
    for (int step = 0; step < 20000; ++step) {
        // Near a window's edge or the end one time in four.
        const int64_t edge = int64_t(next(5)) * 65536 - 8 + int64_t(next(16));
        const int64_t at = next(4) == 0 ? std::clamp<int64_t>(edge, 0, size) : int64_t(next(uint32_t(size)));
        const uint64_t want = next(8) == 0 ? 1 + next(4096) : 1 + next(16);
        ThreeDsSeek(at);
        if (const uint8_t* held = ThreeDsTakeWindowBytes(want)) {
            ++taken;
            wrong += at + int64_t(want) > size || memcmp(held, content.data() + at, want) != 0;
            wrong += ThreeDsTell() != at + int64_t(want);
            continue;
        }
        ++refused;
        wrong += ThreeDsTell() != at;
        std::vector<uint8_t> read(want);
        const uint64_t got = ThreeDsReadCurrent(read.data(), want);
        wrong += got != uint64_t(std::min<int64_t>(int64_t(want), size - at));
        wrong += memcmp(read.data(), content.data() + at, got) != 0;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(taken, 1000);
    EXPECT_GT(refused, 100);
    EXPECT_FALSE(ThreeDsErrorsPending());
}

// Notes the largest block the toolkit asks for while in scope, handing
// every request on to the hooks it replaced.
class LargestBlockHooks {
public:
    LargestBlockHooks()
    {
        Saved() = {ZevGetMallocHandler(), ZevGetCallocHandler(), ZevGetReallocHandler(), 0};
        ZevSetMallocHandler([](size_t size) { return Note(size, Saved().malloc(size)); });
        ZevSetCallocHandler([](size_t count, size_t size) { return Note(count * size, Saved().calloc(count, size)); });
        ZevSetReallocHandler([](void* block, size_t size) { return Note(size, Saved().realloc(block, size)); });
    }
    ~LargestBlockHooks()
    {
        ZevSetMallocHandler(Saved().malloc);
        ZevSetCallocHandler(Saved().calloc);
        ZevSetReallocHandler(Saved().realloc);
    }
    LargestBlockHooks(const LargestBlockHooks&) = delete;
    LargestBlockHooks& operator=(const LargestBlockHooks&) = delete;
    size_t Largest() const { return Saved().largest; }

private:
    struct State {
        ZevMallocHandler malloc;
        ZevCallocHandler calloc;
        ZevReallocHandler realloc;
        size_t largest;
    };
    static State& Saved()
    {
        static State state;
        return state;
    }
    static void* Note(size_t size, void* block)
    {
        Saved().largest = std::max(Saved().largest, size);
        return block;
    }
};

class ThreeDsSmallFileTest : public DatabaseTest {};

TEST_F(ThreeDsSmallFileTest, ASmallFileGetsAWindowOfItsOwnSize)
{
    ThreeDsDatabase* database = NewDatabase(1);
    ThreeDsMeshObject* mesh = nullptr;
    ThreeDsInitMeshObject(&mesh, 3, 1, 0);
    std::snprintf(mesh->name, sizeof(mesh->name), "Tri");
    mesh->vertices[1] = {1, 0, 0};
    mesh->vertices[2] = {0, 1, 0};
    ThreeDsPutMesh(database, mesh);
    ThreeDsFreeMeshObject(&mesh);
    ThreeDsFile* output = OpenMemory({}, kThreeDsModeWrite);
    ThreeDsWriteDatabase(output, database);
    const Bytes bytes = ContentOf(output);
    ASSERT_LT(bytes.size(), 1024u);

    ThreeDsFile* input = OpenMemory(bytes, kThreeDsModeRead);
    ThreeDsDatabase* loaded = NewDatabase(0);
    size_t largest = 0;
    {
        LargestBlockHooks hooks;
        ThreeDsLoadDatabase(input, loaded);
        ThreeDsGetMeshByIndex(loaded, 0, &mesh);
        largest = hooks.Largest();
    }
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertices[2].y, 1.0f);
    ThreeDsFreeMeshObject(&mesh);
    // Records and chunk data of a file under 1 KiB are far smaller than a
    // window sized for large files.
    EXPECT_LT(largest, 4096u);
}

}  // namespace
