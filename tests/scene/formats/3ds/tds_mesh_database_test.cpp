/*
 * Checks mesh records against the database: writing and reloading them, reading them by index or
 * name, replacing them, and keeping the totals of real sample files. Meshes are put into a
 * database made in memory, written to a file and loaded into a second database, from which new
 * mesh records are read. A loaded database goes back to its file for mesh arrays, so that file has
 * to stay open while meshes are read. The fixture owns the databases and one mesh, and releases
 * them after each test.
 */
#include "scene/formats/3ds/tds_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_keyframer.h"
#include "scene/formats/3ds/tds_name_lookups.h"

#include "tds_test_support.h"

#include "tests/support/scratch_folder.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using namespace tds_test;

class ThreeDsMeshDatabaseTest : public ToolkitTest {
protected:
    // The database is initialised but has no content yet. A test that puts meshes into it calls
    // ThreeDsCreateDatabase first, while one that loads a file passes it straight to
    // ThreeDsLoadDatabase. The fixture keeps the pointer for release, so callers must not release
    // it themselves.
    ThreeDsDatabase* NewDatabase()
    {
        ThreeDsDatabase* database = nullptr;
        ThreeDsInitDatabase(&database);
        databases.push_back(database);
        return database;
    }
    // Writes to a memory file, then opens a second memory file on its bytes for reading, so the
    // result depends on nothing but what was written. Errors are left pending for the caller to
    // check.
    ThreeDsDatabase* Reload(ThreeDsDatabase* database)
    {
        ThreeDsFile* output = OpenMemory({}, kThreeDsModeWrite);
        ThreeDsWriteDatabase(output, database);
        ThreeDsDatabase* reloaded = NewDatabase();
        ThreeDsLoadDatabase(OpenMemory(ContentOf(output), kThreeDsModeRead), reloaded);
        return reloaded;
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave the mesh and several databases behind, so
        // all are released here before the base class tears down.
        ThreeDsFreeMeshObject(&mesh);
        for (ThreeDsDatabase*& database : databases)
            ThreeDsReleaseDatabase(&database);
        ToolkitTest::TearDown();
    }

    ThreeDsMeshObject* mesh = nullptr;
    std::vector<ThreeDsDatabase*> databases;
};

TEST_F(ThreeDsMeshDatabaseTest, MeshRoundTripsThroughAFile)
{
    // Three vertices and one face. The flags ask for the optional arrays, which must exist before
    // the lines below write to them.
    ThreeDsInitMeshObject(&mesh, 3, 1, kThreeDsMeshTexVerts | kThreeDsMeshSmoothGroups);
    strcpy(mesh->name, "triangle");
    mesh->vertices[1] = {1.0f, 2.0f, 3.0f};
    mesh->texVerts[2] = {0.5f, 0.25f};
    mesh->smoothGroups[0] = 0x5;
    mesh->localMatrix[9] = 7.0f;
    mesh->hidden = 1;
    mesh->frozen = 1;
    // The count has to be set before the call below, which takes no count of its own and sizes the
    // group array from the record. The face list of each group is a separate allocation after
    // that.
    mesh->materialGroupCount = 1;
    ThreeDsAllocMeshArrays(mesh, kThreeDsMeshMaterialGroups);
    strcpy(mesh->materialGroups[0].name, "red");
    mesh->materialGroups[0].faceCount = 1;
    ThreeDsAllocMaterialGroupFaces(mesh, 0, 1);
    ThreeDsDatabase* scene = NewDatabase();
    ThreeDsCreateDatabase(scene, 1);
    ThreeDsPutMesh(scene, mesh);
    // Putting again under the same name replaces the object.
    ThreeDsPutMesh(scene, mesh);
    ThreeDsFreeMeshObject(&mesh);

    ThreeDsDatabase* reloaded = Reload(scene);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_EQ(ThreeDsMeshCount(reloaded), 1u);
    ThreeDsGetMeshByName(reloaded, "triangle", &mesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->name, "triangle");
    ASSERT_EQ(mesh->vertexCount, 3);
    EXPECT_EQ(mesh->vertices[1].z, 3.0f);
    ASSERT_EQ(mesh->texVertCount, 3);
    EXPECT_EQ(mesh->texVerts[2].v, 0.25f);
    ASSERT_EQ(mesh->faceCount, 1);
    // The test never sets this face, so the 2 comes from ThreeDsInitMeshObject, which numbers the
    // corners of a new face in turn.
    EXPECT_EQ(mesh->faces[0].v3, 2);
    ASSERT_NE(mesh->smoothGroups, nullptr);
    EXPECT_EQ(mesh->smoothGroups[0], 0x5u);
    EXPECT_EQ(mesh->localMatrix[9], 7.0f);
    EXPECT_EQ(mesh->hidden, 1);
    EXPECT_EQ(mesh->frozen, 1);
    EXPECT_EQ(mesh->matte, 0);
    ASSERT_EQ(mesh->materialGroupCount, 1);
    EXPECT_STREQ(mesh->materialGroups[0].name, "red");
    EXPECT_EQ(mesh->materialGroups[0].faceCount, 1);
}

TEST_F(ThreeDsMeshDatabaseTest, SmoothingAndMaterialGroupListsKeepEveryValueInOrder)
{
    // Values of every byte width, so a list read in pieces or out of order shows.
    constexpr int kFaces = 700;
    ThreeDsInitMeshObject(&mesh, 3, kFaces, kThreeDsMeshSmoothGroups);
    strcpy(mesh->name, "strip");
    for (int f = 0; f < kFaces; ++f) {
        mesh->faces[f] = {0, 1, 2, 0};
        // Changes all four bytes from face to face: face 0 gives 0x80000001 and face 1 gives
        // 0x81010100. The product wraps past face 255, which is well defined for unsigned values.
        mesh->smoothGroups[f] = 0x80000001u ^ (uint32_t(f) * 0x01010101u);
    }
    mesh->materialGroupCount = 1;
    ThreeDsAllocMeshArrays(mesh, kThreeDsMeshMaterialGroups);
    strcpy(mesh->materialGroups[0].name, "paint");
    mesh->materialGroups[0].faceCount = kFaces;
    ThreeDsAllocMaterialGroupFaces(mesh, 0, kFaces);
    // Gives 3, 260, 517, 74 and so on. As 257 and 700 share no factor, each face number turns up
    // exactly once, out of order, so a misplaced entry cannot match by chance.
    for (int k = 0; k < kFaces; ++k)
        mesh->materialGroups[0].faces[k] = uint16_t((k * 257 + 3) % kFaces);
    ThreeDsDatabase* scene = NewDatabase();
    ThreeDsCreateDatabase(scene, 1);
    ThreeDsPutMesh(scene, mesh);
    ThreeDsFreeMeshObject(&mesh);

    ThreeDsDatabase* reloaded = Reload(scene);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    ThreeDsGetMeshByName(reloaded, "strip", &mesh);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->faceCount, kFaces);
    ASSERT_NE(mesh->smoothGroups, nullptr);
    ASSERT_EQ(mesh->materialGroupCount, 1);
    ASSERT_EQ(mesh->materialGroups[0].faceCount, kFaces);
    // ASSERT stops at the first wrong entry and prints its index, instead of reporting up to 700
    // failures.
    for (int f = 0; f < kFaces; ++f) {
        ASSERT_EQ(mesh->smoothGroups[f], 0x80000001u ^ (uint32_t(f) * 0x01010101u)) << f;
        ASSERT_EQ(mesh->materialGroups[0].faces[f], uint16_t((f * 257 + 3) % kFaces)) << f;
    }
}

// Whether any chunk of the tree holds data read or made.
bool HoldsData(const ThreeDsChunk* chunk)
{
    // Covers the chunk, its later siblings and everything below them; a null chunk gives false.
    // Because siblings count too, a caller interested in one object must start from its child.
    for (; chunk; chunk = chunk->next) {
        if (chunk->data || HoldsData(chunk->child))
            return true;
    }
    return false;
}

// A mesh read from a file moves its arrays out of the database, which keeps
// no data of the object and reads it again alike; one made in memory is read
// out of a copy and keeps its own.
TEST_F(ThreeDsMeshDatabaseTest, AMeshReadsAlikeTwiceAndOnlyAFileOneLeavesNoDataBehind)
{
    ThreeDsInitMeshObject(&mesh, 4, 2, kThreeDsMeshTexVerts | kThreeDsMeshSmoothGroups);
    strcpy(mesh->name, "quad");
    for (int v = 0; v < 4; ++v) {
        mesh->vertices[v] = {float(v), float(2 * v), float(3 * v)};
        mesh->texVerts[v] = {0.25f * float(v), 1.0f - 0.25f * float(v)};
    }
    // The last number is not a vertex index but the face's flags; the first three are the corners.
    mesh->faces[0] = {0, 1, 2, 7};
    mesh->faces[1] = {2, 3, 0, 7};
    mesh->smoothGroups[0] = 1;
    mesh->smoothGroups[1] = 3;
    mesh->localMatrix[0] = 1.0f;
    ThreeDsDatabase* made = NewDatabase();
    ThreeDsCreateDatabase(made, 1);
    ThreeDsPutMesh(made, mesh);
    ThreeDsFreeMeshObject(&mesh);
    // From here the same mesh exists twice: in made, built by puts, and in read, loaded from the
    // written bytes.
    ThreeDsDatabase* read = Reload(made);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();

    struct Case {
        ThreeDsDatabase* database;
        bool keepsData;
    };
    for (const Case& c : {Case{read, false}, Case{made, true}}) {
        SCOPED_TRACE(c.keepsData ? "made in memory" : "read from a file");
        ThreeDsMeshObject* first = nullptr;
        ThreeDsMeshObject* second = nullptr;
        // The first read has to come before the data check, since it is what moves the arrays out
        // of a loaded database. The second read then shows that nothing was lost by it.
        ThreeDsGetMeshByIndex(c.database, 0, &first);
        ThreeDsChunk* object = ThreeDsNamedObjectOfKind(c.database, N_TRI_OBJECT, 0);
        ASSERT_NE(object, nullptr);
        // The object's own data is tested apart from its children, because HoldsData on the object
        // itself would also search the objects that follow it.
        EXPECT_EQ(object->data != nullptr || HoldsData(object->child), c.keepsData);
        ThreeDsGetMeshByIndex(c.database, 0, &second);
        ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        for (ThreeDsMeshObject* got : {first, second}) {
            EXPECT_STREQ(got->name, "quad");
            ASSERT_EQ(got->vertexCount, 4);
            ASSERT_EQ(got->texVertCount, 4);
            ASSERT_EQ(got->faceCount, 2);
            ASSERT_NE(got->smoothGroups, nullptr);
            // Expected values follow from the formulas above: vertex 3 has z = 3 * 3 = 9, and
            // texture vertex 1 has v = 1 - 0.25 = 0.75.
            EXPECT_EQ(got->vertices[3].z, 9.0f);
            EXPECT_EQ(got->texVerts[1].v, 0.75f);
            EXPECT_EQ(got->faces[1].v2, 3);
            EXPECT_EQ(got->smoothGroups[1], 3u);
            EXPECT_EQ(got->localMatrix[0], 1.0f);
        }
        ThreeDsFreeMeshObject(&first);
        ThreeDsFreeMeshObject(&second);
    }
}

TEST_F(ThreeDsMeshDatabaseTest, LongNamesAreCutAndOtherObjectsAreNotMeshes)
{
    Bytes name;
    PutText(name, "a_very_long_mesh_name");
    Bytes light;
    PutText(light, "lamp");
    // Two named objects, of which the first is a mesh with a face list of count zero and the
    // second a light with twelve zero bytes. The mesh has no vertex list, so reading must cope
    // with empty arrays.
    const Bytes mdata = Chunk(0x3D3D, Join({Chunk(0x4000, Join({name, Chunk(0x4100, Chunk(0x4120, {0, 0}))})),
                                            Chunk(0x4000, Join({light, Chunk(0x4600, Bytes(12, 0))}))}));
    ThreeDsDatabase* database = NewDatabase();
    ThreeDsLoadDatabase(OpenMemory(Chunk(0x4D4D, mdata), kThreeDsModeRead), database);
    ThreeDsGetMeshByIndex(database, 0, &mesh);
    ASSERT_NE(mesh, nullptr);
    // Names are cut to ten characters, with the terminator after them.
    EXPECT_STREQ(mesh->name, "a_very_lon");
    EXPECT_EQ(mesh->faceCount, 0);
    EXPECT_EQ(mesh->materialGroupCount, 0);

    ThreeDsMeshObject* other = nullptr;
    // A lookup by name treats an object of another kind as not found and reports nothing.
    // ThreeDsReadMesh below is handed the light's chunk directly and must report the wrong kind,
    // so the check for no errors has to stand between the two.
    ThreeDsGetMeshByName(database, "lamp", &other);
    EXPECT_EQ(other, nullptr);
    EXPECT_FALSE(ThreeDsErrorsPending());
    ThreeDsChunk* lamp = nullptr;
    ThreeDsFindNamedObject(database, "lamp", &lamp);
    ThreeDsReadMesh(lamp, &other);
    EXPECT_EQ(ThreeDsLastError(), ERR_WRONG_OBJECT);
    ThreeDsFreeMeshObject(&other);
}

TEST_F(ThreeDsMeshDatabaseTest, MeshesPutOneAfterAnotherAreAllFound)
{
    ThreeDsDatabase* scene = NewDatabase();
    ThreeDsCreateDatabase(scene, 1);
    ThreeDsInitMeshObject(&mesh, 3, 1, 0);
    for (int i = 0; i < 40; ++i) {
        // Names run from m39 down to m0, so the order in the tree is the reverse of the numbering
        // and a lookup cannot rely on names arriving in rising order.
        snprintf(mesh->name, sizeof(mesh->name), "m%d", 39 - i);
        ThreeDsPutMesh(scene, mesh);
    }
    // The record still carries the last name, m0, so this put replaces an object and the count
    // stays at 40.
    ThreeDsPutMesh(scene, mesh);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_EQ(ThreeDsMeshCount(scene), 40u);
    for (int i = 0; i < 40; ++i) {
        const std::string name = "m" + std::to_string(i);
        ThreeDsChunk* object = nullptr;
        ThreeDsFindNamedObject(scene, name.c_str(), &object);
        ASSERT_NE(object, nullptr) << name;
        // m39 was put first and has index 0, m0 was put last and has index 39, so m followed by i
        // sits at 39 - i.
        EXPECT_EQ(object, ThreeDsNamedObjectOfKind(scene, 0x4100, uint32_t(39 - i)));
    }
}

TEST_F(ThreeDsMeshDatabaseTest, RealFilesKeepTheirCountsThroughAWrite)
{
    struct Case {
        const char* name;
        uint32_t meshes, vertices, faces, nodes;
    };
    const test_support::ScratchFolder folder;
    const std::string scratch = (folder / "tds_mesh_real.3ds").string();
    // Vertices and faces are totals over all meshes of a file, and nodes counts keyframer nodes of
    // every tag from 0xB001 to 0xB007. A file may have more nodes than meshes, as the first one
    // does with 10 against 1.
    for (const Case& c : {Case{"cube_hierarchy.3ds", 1, 8, 12, 10}, Case{"cube_with_materials.3ds", 1, 8, 12, 1},
                          Case{"RotatingCube.3DS", 1, 26, 12, 1}, Case{"test1.3ds", 9, 288, 108, 9}}) {
        SCOPED_TRACE(c.name);
        const auto countsOf = [](ThreeDsDatabase* database, uint32_t* meshes, uint32_t* vertices, uint32_t* faces,
                                 uint32_t* nodes) {
            *meshes = ThreeDsMeshCount(database);
            *vertices = *faces = 0;
            // One record is reused for all meshes of the database and freed once after the loop.
            ThreeDsMeshObject* read = nullptr;
            for (uint32_t i = 0; i < *meshes; ++i) {
                ThreeDsGetMeshByIndex(database, i, &read);
                *vertices += read ? read->vertexCount : 0;
                *faces += read ? read->faceCount : 0;
            }
            ThreeDsFreeMeshObject(&read);
            *nodes = 0;
            for (uint32_t tag = 0xB001; tag <= 0xB007; ++tag)
                *nodes += ThreeDsCountNodes(database, tag);
        };
        const std::string path = std::string(TEST_SOURCE_DIR) + "/data/" + c.name;
        ThreeDsFile* input = ThreeDsOpenFile(path.c_str(), "rb");
        ASSERT_NE(input, nullptr);
        ThreeDsDatabase* database = NewDatabase();
        ThreeDsLoadDatabase(input, database);
        uint32_t meshes, vertices, faces, nodes;
        countsOf(database, &meshes, &vertices, &faces, &nodes);
        ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
        EXPECT_EQ(meshes, c.meshes);
        EXPECT_EQ(vertices, c.vertices);
        EXPECT_EQ(faces, c.faces);
        EXPECT_EQ(nodes, c.nodes);

        ThreeDsFile* output = ThreeDsOpenFile(scratch.c_str(), "wb");
        ThreeDsWriteDatabase(output, database);
        // Closing before the file is opened again makes sure that buffered output has reached the
        // disk.
        ThreeDsCloseFile(output);
        ThreeDsDatabase* reloaded = NewDatabase();
        ThreeDsLoadDatabase(ThreeDsOpenFile(scratch.c_str(), "rb"), reloaded);
        countsOf(reloaded, &meshes, &vertices, &faces, &nodes);
        ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
        EXPECT_EQ(meshes, c.meshes);
        EXPECT_EQ(vertices, c.vertices);
        EXPECT_EQ(faces, c.faces);
        EXPECT_EQ(nodes, c.nodes);
        // The handle was passed straight to the load and not kept, so it is found again by its
        // path. It must be closed before the next round opens the same path for writing, and not
        // before the counts, which still read meshes from it.
        ThreeDsCloseFile(ThreeDsFindOpenFile(scratch.c_str()));
        ThreeDsCloseFile(input);
    }
}

}  // namespace
