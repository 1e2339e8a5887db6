/*
 * Checks how the named objects, materials and keyframer nodes of a 3DS database are looked up,
 * counted, deleted and copied. Small helpers put raw chunk bytes together, the fixture loads them
 * through a memory file, and the tests then ask for the same chunk by name and by kind and ordinal
 * and hold the two answers against each other. The fixture owns the databases and releases them
 * after each test. Errors collect in state the toolkit calls share, so the materials test clears
 * one before it provokes the next.
 */
#include "scene/formats/3ds/tds_name_lookups.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_keyframer.h"
#include "scene/formats/3ds/tds_material_records.h"
#include "scene/formats/3ds/tds_records.h"

#include "tds_test_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tds_test;

// The name leads the payload and the sub-chunks follow it directly, so contents has to be a run of
// finished chunks.
Bytes NamedObject(const std::string& name, const Bytes& contents)
{
    Bytes payload;
    PutText(payload, name);
    payload.insert(payload.end(), contents.begin(), contents.end());
    return Chunk(0x4000, payload);
}

// After the name come two flag words of zero and the parent word, where 0xFFFF stands for a node
// without a parent.
Bytes NodeHeader(const std::string& name)
{
    Bytes payload;
    PutText(payload, name);
    PutU16(payload, 0);
    PutU16(payload, 0);
    PutU16(payload, 0xFFFF);
    return Chunk(0xB010, payload);
}

Bytes TextChunk(uint16_t id, const std::string& text)
{
    Bytes payload;
    PutText(payload, text);
    return Chunk(id, payload);
}

// Meshes box and box (a second of the same name), an omni light, a
// spotlight and a camera; two materials; nodes box.b1, cam with its
// target.
Bytes SceneWithNames()
{
    const Bytes light = Chunk(0x4600, Bytes(12, 0));
    // A spotlight is a light chunk with a 0x4610 chunk nested after its 12 position bytes, so this
    // object answers to both kinds.
    const Bytes spot = Chunk(0x4600, Join({Bytes(12, 0), Chunk(0x4610, Bytes(20, 0))}));
    // File order fixes the ordinals the tests use: red is material 0 and blue 1, lamp is light 0
    // and spot 1, and the two boxes stand first and last among the objects.
    const Bytes mdata = Chunk(0x3D3D, Join({Chunk(0xAFFF, TextChunk(0xA000, "red")), Chunk(0xAFFF, TextChunk(0xA000, "blue")),
                                            NamedObject("box", Chunk(0x4100, {})), NamedObject("lamp", light),
                                            NamedObject("spot", spot), NamedObject("cam", Chunk(0x4700, Bytes(32, 0))),
                                            NamedObject("box", Chunk(0x4100, {}))}));
    // The camera node and its target carry the same name and differ by chunk id alone, so a lookup
    // of "cam" needs the kind as well.
    const Bytes kfdata = Chunk(0xB000, Join({Chunk(0xB002, Join({NodeHeader("box"), TextChunk(0xB011, "b1")})),
                                             Chunk(0xB003, NodeHeader("cam")), Chunk(0xB004, NodeHeader("cam"))}));
    return Chunk(0x4D4D, Join({mdata, kfdata}));
}

class ThreeDsNameLookupsTest : public ToolkitTest {
protected:
    // The database is recorded whether or not the load succeeded, so it is released either way.
    // Errors of the load stay pending for the test to examine.
    ThreeDsDatabase* Load(const Bytes& bytes)
    {
        ThreeDsDatabase* database = nullptr;
        ThreeDsInitDatabase(&database);
        ThreeDsLoadDatabase(OpenMemory(bytes, kThreeDsModeRead), database);
        loaded.push_back(database);
        return database;
    }
    void TearDown() override
    {
        // Taken by reference because the release is handed the address of the pointer. The
        // databases go before the base class tears down.
        for (ThreeDsDatabase*& database : loaded)
            ThreeDsReleaseDatabase(&database);
        ToolkitTest::TearDown();
    }
    // A null object gives a null name, so a failed lookup shows as a failed comparison instead of
    // a crash.
    static const char* ObjectName(ThreeDsChunk* object)
    {
        return object ? static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(object))->text : nullptr;
    }

    std::vector<ThreeDsDatabase*> loaded;
};

TEST_F(ThreeDsNameLookupsTest, ObjectsAreFoundByNameAndByKind)
{
    ThreeDsDatabase* database = Load(SceneWithNames());
    ThreeDsChunk* box = nullptr;
    ThreeDsFindNamedObject(database, "box", &box);
    ASSERT_NE(box, nullptr);
    // The first of two objects of one name.
    EXPECT_EQ(box, ThreeDsNamedObjectOfKind(database, 0x4100, 0));
    EXPECT_EQ(ThreeDsNamedObjectCount(database, 0x4100), 2u);
    // Lamp and spot both hold a 0x4600 chunk, which makes spot the second light although it is the
    // first and sole spotlight below.
    EXPECT_STREQ(ObjectName(ThreeDsNamedObjectOfKind(database, 0x4600, 1)), "spot");
    EXPECT_EQ(ThreeDsNamedObjectCount(database, 0x4600), 2u);
    EXPECT_STREQ(ObjectName(ThreeDsNamedObjectOfKind(database, 0x4610, 0)), "spot");
    EXPECT_EQ(ThreeDsNamedObjectOfKind(database, 0x4610, 1), nullptr);
    EXPECT_STREQ(ObjectName(ThreeDsNamedObjectOfKind(database, 0x4700, 0)), "cam");
    EXPECT_FALSE(ThreeDsErrorsPending());
}

TEST_F(ThreeDsNameLookupsTest, MaterialsOfASceneAndOfALibrary)
{
    ThreeDsDatabase* scene = Load(SceneWithNames());
    EXPECT_EQ(ThreeDsMaterialCount(scene), 2u);
    ThreeDsChunk* blue = nullptr;
    ThreeDsFindMaterialEntry(scene, "blue", &blue);
    EXPECT_EQ(blue, ThreeDsMaterialEntryAt(scene, 1));
    EXPECT_EQ(ThreeDsMaterialEntryAt(scene, 2), nullptr);

    // A library has 0x3DAA at the top with the material entries directly under it, without the
    // 0x4D4D and 0x3D3D levels of a scene.
    ThreeDsDatabase* library = Load(Chunk(0x3DAA, Chunk(0xAFFF, TextChunk(0xA000, "glass"))));
    ThreeDsChunk* glass = nullptr;
    ThreeDsFindMaterialEntry(library, "glass", &glass);
    EXPECT_NE(glass, nullptr);

    // An entry without a name chunk is reported as an invalid argument, not passed over in
    // silence.
    ThreeDsDatabase* nameless = Load(Chunk(0x3DAA, Chunk(0xAFFF, {})));
    EXPECT_EQ(ThreeDsMaterialEntryAt(nameless, 0), nullptr);
    EXPECT_EQ(ThreeDsLastError(), ERR_INVALID_ARG);
    ThreeDsClearErrors();
    // A top chunk that is neither a scene nor a library is refused by its kind, before any entry
    // matters.
    ThreeDsDatabase* other = Load(Chunk(0x1234, {}));
    EXPECT_EQ(ThreeDsMaterialEntryAt(other, 0), nullptr);
    EXPECT_EQ(ThreeDsLastError(), ERR_WRONG_DATABASE);
}

TEST_F(ThreeDsNameLookupsTest, ObjectNodeIsNamedWithItsInstance)
{
    ThreeDsDatabase* database = Load(SceneWithNames());
    // The lookup name joins the header's name and the instance with a dot; the bare name "box"
    // does not find a node that has an instance.
    EXPECT_NE(ThreeDsFindNode(database, "box.b1", 0xB002), nullptr);
    EXPECT_EQ(ThreeDsFindNode(database, "box", 0xB002), nullptr);
    EXPECT_EQ(ThreeDsNodeOfKind(database, 0, 0xB002), ThreeDsFindNode(database, "box.b1", 0xB002));
}

TEST_F(ThreeDsNameLookupsTest, DeletingACameraNodeDeletesItsTarget)
{
    // Each way of deleting starts from a freshly loaded scene, since the first pass has already
    // removed the camera node from its own.
    for (bool byIndex : {false, true}) {
        ThreeDsDatabase* database = Load(SceneWithNames());
        if (byIndex)
            ThreeDsDeleteNodeByIndex(database, 0, 0xB003);
        else
            ThreeDsDeleteNodeByName(database, "cam", 0xB003);
        EXPECT_EQ(ThreeDsFindNode(database, "cam", 0xB003), nullptr);
        EXPECT_EQ(ThreeDsFindNode(database, "cam", 0xB004), nullptr);
        EXPECT_NE(ThreeDsFindNode(database, "box.b1", 0xB002), nullptr);
    }
    EXPECT_FALSE(ThreeDsErrorsPending());
}

TEST_F(ThreeDsNameLookupsTest, DeletedObjectsAreGoneAndMissingNamesAreNoError)
{
    ThreeDsDatabase* database = Load(SceneWithNames());
    ThreeDsDeleteObjectByName(database, "lamp");
    ThreeDsDeleteObjectByName(database, "nothing");
    EXPECT_FALSE(ThreeDsErrorsPending());
    ThreeDsChunk* lamp = nullptr;
    ThreeDsFindNamedObject(database, "lamp", &lamp);
    EXPECT_EQ(lamp, nullptr);
    // Deletes by ordinal within the kind, so this takes the box at the start of the file and
    // leaves the one at its end.
    ThreeDsDeleteObjectByIndex(database, 0x4100, 0);
    // The second box is now the first.
    ThreeDsChunk* box = nullptr;
    ThreeDsFindNamedObject(database, "box", &box);
    EXPECT_EQ(box, ThreeDsNamedObjectOfKind(database, 0x4100, 0));
    EXPECT_EQ(ThreeDsNamedObjectCount(database, 0x4100), 1u);
}

TEST_F(ThreeDsNameLookupsTest, CopiesReplaceTheDestinationsChunkOfTheName)
{
    ThreeDsDatabase* source = Load(SceneWithNames());
    ThreeDsDatabase* destination = nullptr;
    ThreeDsInitDatabase(&destination);
    loaded.push_back(destination);
    ThreeDsCreateDatabase(destination, 1);
    // No KFDATA yet: copying a node makes one.
    ThreeDsChunk* kfdata = nullptr;
    // The created database comes with this chunk, so it is cleared to bring about the state the
    // node copies have to cope with.
    ThreeDsFindChunk(destination->topChunk, 0xB000, &kfdata);
    ThreeDsClearChunk(kfdata);

    // The second copy has to replace the first: the count below is 1, where adding would give 2.
    ThreeDsCopyObjectByName(destination, source, "box");
    ThreeDsCopyObjectByName(destination, source, "box");
    ThreeDsCopyObjectByIndex(destination, source, 0x4700, 0);
    EXPECT_EQ(ThreeDsNamedObjectCount(destination, 0x4100), 1u);
    EXPECT_EQ(ThreeDsNamedObjectCount(destination, 0x4700), 1u);

    // The second round meets the nodes the first one made. Each kind must still count one, and the
    // camera's target is expected although no call asks for 0xB004.
    for (int round = 0; round < 2; ++round) {
        ThreeDsCopyNodeByName(destination, source, "cam", 0xB003);
        ThreeDsCopyNodeByIndex(destination, source, 0, 0xB002);
    }
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_NE(ThreeDsFindNode(destination, "cam", 0xB003), nullptr);
    EXPECT_NE(ThreeDsFindNode(destination, "cam", 0xB004), nullptr);
    EXPECT_NE(ThreeDsFindNode(destination, "box.b1", 0xB002), nullptr);
    EXPECT_EQ(ThreeDsCountNodes(destination, 0xB003), 1u);
    EXPECT_EQ(ThreeDsCountNodes(destination, 0xB004), 1u);
    EXPECT_EQ(ThreeDsCountNodes(destination, 0xB002), 1u);

    ThreeDsDatabase* library = Load(Chunk(0x3DAA, {}));
    ThreeDsCopyNodeByName(library, source, "cam", 0xB003);
    EXPECT_EQ(ThreeDsLastError(), ERR_WRONG_DATABASE);
}

TEST_F(ThreeDsNameLookupsTest, ObjectNodeNamesOfAnyLengthAreCopied)
{
    // With the dot the combined name is 60 + 1 + 40 = 101 characters, far past the ten that the
    // records' names are filled with elsewhere in these tests.
    const std::string longName(60, 'n');
    const std::string longInstance(40, 'i');
    const Bytes scene = Chunk(0x4D4D, Chunk(0xB000, Chunk(0xB002, Join({NodeHeader(longName), TextChunk(0xB011, longInstance)}))));
    ThreeDsDatabase* source = Load(scene);
    ThreeDsDatabase* destination = Load(scene);
    ThreeDsCopyNodeByIndex(destination, source, 0, 0xB002);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    // The destination's node of the combined name was replaced, not added to.
    EXPECT_EQ(ThreeDsCountNodes(destination, 0xB002), 1u);
    EXPECT_NE(ThreeDsFindNode(destination, (longName + "." + longInstance).c_str(), 0xB002), nullptr);
}

TEST_F(ThreeDsNameLookupsTest, ListsForgetChunksEmptiedByAPut)
{
    // A damaged file: the only named object sits inside a material entry.
    const Bytes entry = Chunk(0xAFFF, Join({TextChunk(0xA000, "m"), NamedObject("x", Chunk(0x4100, {}))}));
    // Object x lives inside material m, so replacing that material takes the object away without
    // any call that names it.
    ThreeDsDatabase* database = Load(Chunk(0x4D4D, Chunk(0x3D3D, entry)));
    ThreeDsChunk* object = nullptr;
    ThreeDsFindNamedObject(database, "x", &object);
    ASSERT_NE(object, nullptr);
    ThreeDsMaterial* material = nullptr;
    ThreeDsInitMaterial(&material);
    strcpy(material->name, "m");
    ThreeDsPutMaterial(database, material);
    ThreeDsReleaseMaterial(&material);
    // The pointer still holds the chunk found before the put, so null here also proves that a
    // failed find writes its result.
    ThreeDsFindNamedObject(database, "x", &object);
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(ThreeDsErrorsPending());
}

// Meshes and cameras in turn, asked for by kind and ordinal in every order,
// and again after an object goes and another is put at the end.
TEST_F(ThreeDsNameLookupsTest, TheNthObjectOfAKindIsTheSameInWhateverOrderItIsAskedFor)
{
    Bytes objects;
    std::vector<std::string> meshes;
    std::vector<std::string> cameras;
    // Every third object is a camera, which gives cameras c2, c5, c8 and c11 and eight meshes
    // between them.
    for (int i = 0; i < 12; ++i) {
        const std::string name = (i % 3 == 2 ? "c" : "m") + std::to_string(i);
        const Bytes object =
            i % 3 == 2 ? NamedObject(name, Chunk(0x4700, Bytes(32, 0))) : NamedObject(name, Chunk(0x4100, {}));
        objects.insert(objects.end(), object.begin(), object.end());
        (i % 3 == 2 ? cameras : meshes).push_back(name);
    }
    ThreeDsDatabase* database = Load(Chunk(0x4D4D, Chunk(0x3D3D, objects)));
    // Each number codes one question: odd asks for a camera, even for a mesh, and half of it is
    // the ordinal. So 7 is camera 3, which is c11, and 16 is mesh 8, one past the last.
    auto expectAll = [&](const std::vector<uint32_t>& order) {
        for (uint32_t n : order) {
            SCOPED_TRACE(n);
            const uint32_t kind = n % 2 ? N_CAMERA : N_TRI_OBJECT;
            const std::vector<std::string>& names = n % 2 ? cameras : meshes;
            const uint32_t ordinal = n / 2;
            const char* name = ObjectName(ThreeDsNamedObjectOfKind(database, kind, ordinal));
            if (ordinal < names.size()) {
                ASSERT_NE(name, nullptr);
                // One side is a std::string, so this compares the characters and not the
                // addresses.
                EXPECT_EQ(name, names[ordinal]);
            } else {
                EXPECT_EQ(name, nullptr);
            }
        }
    };
    expectAll({0, 2, 4, 6, 8, 10, 12, 14, 16, 1, 3, 5, 7, 9});
    // Going backwards, then jumping about, catches a lookup that relies on the position where the
    // previous one stopped.
    expectAll({14, 12, 10, 8, 6, 4, 2, 0, 7, 5, 3, 1});
    expectAll({6, 1, 0, 3, 12, 2, 9, 16, 4, 18, 8, 5});

    // Mesh ordinal 2 is m3, and the list of expected names loses the same entry so that both stay
    // in step.
    ThreeDsDeleteObjectByIndex(database, N_TRI_OBJECT, 2);
    meshes.erase(meshes.begin() + 2);
    ThreeDsMeshObject* mesh = nullptr;
    ThreeDsInitMeshObject(&mesh, 0, 0, 0);
    std::strcpy(mesh->name, "late");
    ThreeDsPutMesh(database, mesh);
    ThreeDsFreeMeshObject(&mesh);
    meshes.push_back("late");
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    // One mesh went and one came, so there are eight again: 14 asks for ordinal 7, now "late", and
    // 16 is still past the end.
    expectAll({0, 2, 4, 6, 8, 10, 12, 14, 16, 1, 3, 5, 7});
    expectAll({16, 14, 4, 12, 6});
}

}  // namespace
