/*
 * Checks how material records are turned into chunks and back, and how the database's list of
 * materials is kept. One test writes a filled material, inspects the stored chunks and reads the
 * record again; another reads a library built by hand from raw chunk bytes. The last puts
 * materials one by one and compares the list kept between puts with one rebuilt from the chunk
 * tree. Records pass through the fixture's material pointer, which has to be initialised or read
 * into before its fields are used.
 */
#include "scene/formats/3ds/tds_material_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_name_lookups.h"

#include "tds_test_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tds_test;

class ThreeDsMaterialRecordsTest : public DatabaseTest {
protected:
    void TearDown() override
    {
        // Covers tests cut short by a failed ASSERT as well as those that end with a material
        // still held.
        ThreeDsReleaseMaterial(&material);
        DatabaseTest::TearDown();
    }

    ThreeDsMaterial* material = nullptr;
};

TEST_F(ThreeDsMaterialRecordsTest, MaterialRoundTripsThroughAFile)
{
    ThreeDsInitMaterial(&material);
    strcpy(material->name, "paint");
    material->diffuse = {0.5f, 1.0f, 0.0f};
    material->transparency = 0.4f;
    material->transparencyFalloff = -0.25f;
    material->twoSided = 1;
    strcpy(material->texture.name, "wood.png");
    material->texture.tiling = 2;
    material->texture.tint = 3;
    material->texture.uScale = 2.0f;
    material->specularMask.procedureSize = 3;
    // The block passes to the material, and the test never frees it itself. It holds three bytes
    // without a terminator, so procedureSize is what tells its length.
    material->specularMask.procedureData = static_cast<uint8_t*>(ZevMalloc(3));
    memcpy(material->specularMask.procedureData, "abc", 3);
    strcpy(material->specularMask.name, "mask.png");
    // No reflection name is set, yet the reflection map chunk must still be found after reloading,
    // because this flag belongs to the reflection settings.
    material->cubicInUse = 1;
    ThreeDsDatabase* scene = NewDatabase(1);
    ThreeDsPutMaterial(scene, material);
    ThreeDsPutMaterial(scene, material);
    ThreeDsReleaseMaterial(&material);

    ThreeDsDatabase* reloaded = Reload(scene);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_EQ(ThreeDsMaterialCount(reloaded), 1u);
    ThreeDsChunk* falloff = nullptr;
    ThreeDsFindChunk(reloaded->topChunk, MAT_XPFALL, &falloff);
    ASSERT_NE(falloff, nullptr);
    // The falloff is stored as a whole percentage without its sign: -0.25 gives 25 here. The sign
    // must travel elsewhere in the file, since the record reads back as -0.25 below.
    EXPECT_EQ(static_cast<ThreeDsInt16Data*>(ThreeDsGetChunkData(falloff->child))->value, 25);
    ThreeDsChunk* tiling = nullptr;
    ThreeDsFindChunk(reloaded->topChunk, MAT_MAP_TILING, &tiling);
    ASSERT_NE(tiling, nullptr);
    // The file holds a word of flags, 0xD1, and not the plain number 2; the reader has to turn it
    // back into the record's tiling value.
    EXPECT_EQ(static_cast<ThreeDsUInt16Data*>(ThreeDsGetChunkData(tiling))->value, 0xD1);

    ThreeDsGetMaterialByName(reloaded, "paint", &material);
    ASSERT_NE(material, nullptr);
    ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_STREQ(material->name, "paint");
    EXPECT_FLOAT_EQ(material->transparencyFalloff, -0.25f);
    EXPECT_FLOAT_EQ(material->transparency, 0.4f);
    // Colours are stored as bytes and cut, not rounded: 0.5 * 255 = 127.5 becomes 127, which reads
    // back as about 0.498.
    EXPECT_NEAR(material->diffuse.red, 127.0f / 255.0f, 1e-6f);
    EXPECT_EQ(material->twoSided, 1);
    EXPECT_STREQ(material->texture.name, "wood.png");
    EXPECT_EQ(material->texture.tiling, 2);
    EXPECT_EQ(material->texture.tint, 3);
    EXPECT_EQ(material->texture.uScale, 2.0f);
    ASSERT_EQ(material->specularMask.procedureSize, 3);
    EXPECT_EQ(memcmp(material->specularMask.procedureData, "abc", 3), 0);
    EXPECT_EQ(material->cubicInUse, 1);
    EXPECT_STREQ(material->reflection.name, "");
    ThreeDsChunk* reflection = nullptr;
    ThreeDsFindChunk(reloaded->topChunk, MAT_REFLMAP, &reflection);
    EXPECT_NE(reflection, nullptr);
}

TEST_F(ThreeDsMaterialRecordsTest, UnlistedSubChunksAreSkippedAndColour24Wins)
{
    Bytes name;
    PutText(name, "decal");
    Bytes floats;
    for (int i = 0; i < 3; ++i)
        PutF32(floats, 0.1f);
    // The ambient entry holds a float colour of 0.1 followed by a byte colour of 255, so a red of
    // 1.0 shows that the byte form was taken. The empty 0xA082 chunk has to be stepped over
    // without an error.
    const Bytes entry = Chunk(0xAFFF, Join({Chunk(0xA000, name), Chunk(0xA082, {}),
                                            Chunk(0xA010, Join({Chunk(0x0010, floats), Chunk(0x0011, {255, 0, 0})})),
                                            Chunk(0xA020, Chunk(0x0011, {0, 255, 0})),
                                            Chunk(0xA030, Chunk(0x0011, {0, 0, 255}))}));
    ThreeDsDatabase* library = LoadBytes(Chunk(0x3DAA, entry));
    ThreeDsGetMaterialByIndex(library, 0, &material);
    ASSERT_NE(material, nullptr);
    EXPECT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
    EXPECT_STREQ(material->name, "decal");
    EXPECT_EQ(material->ambient.red, 1.0f);
    EXPECT_EQ(material->diffuse.green, 1.0f);
    EXPECT_EQ(material->specular.blue, 1.0f);

    // Past the end: untouched, nothing reported.
    material->shading = 7;
    // The library holds one material, so index 1 is the first one past the end; the marker value 7
    // shows whether the record was written to.
    ThreeDsGetMaterialByIndex(library, 1, &material);
    EXPECT_EQ(material->shading, 7);
    EXPECT_FALSE(ThreeDsErrorsPending());
}

// Each new material put is appended to the list instead of listing anew;
// the list must stay what a rebuild from the tree gives, with objects
// between the materials and a material put again in place.
TEST_F(ThreeDsMaterialRecordsTest, TheMaterialListKeptOverPutsIsTheRebuiltOne)
{
    for (int kind : {1, 3}) {
        ThreeDsDatabase* database = NewDatabase(kind);
        // Walks the list by index and looks up each name again, marking a name whose lookup gives
        // a different entry. Comparing two results therefore checks the order and the name lookup
        // together.
        const auto listed = [database] {
            std::vector<std::string> names;
            for (uint32_t i = 0; i < ThreeDsMaterialCount(database); ++i) {
                ThreeDsChunk* entry = ThreeDsMaterialEntryAt(database, i);
                ThreeDsChunk* byName = nullptr;
                ThreeDsChunk* nameChunk = nullptr;
                ThreeDsFindChunk(entry, MAT_NAME, &nameChunk);
                const char* name = static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(nameChunk))->text;
                ThreeDsFindMaterialEntry(database, name, &byName);
                names.push_back(std::string(name) + (byName == entry ? "" : " (not found by name)"));
            }
            return names;
        };
        // The second "m0" must replace the entry in place and not move it to the end. "m10" begins
        // with "m1", so a lookup that compared prefixes would mix them up.
        for (const char* name : {"m2", "m0", "m1", "m0", "m3", "m10"}) {
            ThreeDsInitMaterial(&material);
            strcpy(material->name, name);
            ThreeDsPutMaterial(database, material);
            ThreeDsReleaseMaterial(&material);
            if (kind == 1) {
                ThreeDsChunk* extraData = nullptr;
                ThreeDsRenewNamedObject(database, (std::string("box_") + name).c_str(), &extraData);
                // The chunk handed back through extraData belongs to the caller, so it is freed
                // here.
                ThreeDsFreeChunk(&extraData);
            }
            const std::vector<std::string> kept = listed();
            // The kept list has to be copied before this call, which makes the next listing
            // rebuild from the tree. That rebuilt list is then what the next put appends to.
            ThreeDsInvalidateMaterialList(database);
            EXPECT_EQ(kept, listed()) << "kind " << kind << " after " << name;
        }
        ASSERT_FALSE(ThreeDsErrorsPending()) << ThreeDsLastErrorText();
        EXPECT_EQ(listed(), (std::vector<std::string>{"m2", "m0", "m1", "m3", "m10"}));
    }
}

}  // namespace
