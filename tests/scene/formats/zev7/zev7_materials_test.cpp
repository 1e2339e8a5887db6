// Material records: the class a record gives, old-style properties read
// from older records and made around the block on writing, round trips.

#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"

#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// Checks how material, texture and binding records come back as scene objects. Round trip tests
// build objects, write them as text and as binary, and look at the scene read back; the others
// craft records by hand to see how version, shading model and spelling steer the reader. Materials
// have properties in two styles: those of their classes, and older ones such as Opacity and
// Reflectivity. The writer derives the older ones for the file, and the reader converts them back
// only for older records. Each test destroys the scenes it has read.
class Zev7MaterialsTest : public Zev7CraftedFileTest {
protected:
    // One "P" line with the given values.
    static void OldProperty(ZevStreamFieldFile& file, const char* name, const char* type,
                            const std::vector<double>& values)
    {
        // The four strings come first, in this order, and the values follow without a count. The
        // caller gives as many as the type needs: one for double, three for Vector3D.
        file.FieldWriteBegin("P");
        for (const char* text : {name, type, "", "U"})
            file.FieldWriteString(text);
        for (double value : values)
            file.FieldWriteDouble(value);
        file.FieldWriteEnd();
    }

    // A Phong and a Lambert with values away from the defaults, and a
    // plain material of an own shading model, on one node.
    ZevNode* BuildMaterialScene()
    {
        ZevNode* node = ZevNode::Create(scene, "shaded");
        scene->GetRootNode()->AddChild(node);
        ZevSurfacePhong* phong = ZevSurfacePhong::Create(scene, "shiny");
        // The file gets the old-style Diffuse as colour times factor: 0.5 * (0.2, 0.4, 0.6) =
        // (0.1, 0.2, 0.3), of which the round trip test checks the last.
        phong->Diffuse.Set(ZevDouble3(0.2, 0.4, 0.6));
        phong->DiffuseFactor.Set(0.5);
        phong->Reflection.Set(ZevDouble3(0.5, 0.5, 0.5));
        phong->ReflectionFactor.Set(0.5);
        phong->Shininess.Set(42.0);
        phong->TransparentColor.Set(ZevDouble3(1.0, 1.0, 1.0));
        // With a white TransparentColor this makes the old-style Opacity 1 - 0.25 = 0.75.
        phong->TransparencyFactor.Set(0.25);
        ZevSurfaceLambert* lambert = ZevSurfaceLambert::Create(scene, "matte");
        lambert->Emissive.Set(ZevDouble3(0.1, 0.0, 0.3));
        lambert->AmbientFactor.Set(0.75);
        lambert->MultiLayer.Set(true);
        ZevSurfaceMaterial* plain = ZevSurfaceMaterial::Create(scene, "custom");
        plain->ShadingModel.Set(ZevString("Toon"));
        ZevFileTexture* texture = ZevFileTexture::Create(scene, "bricks");
        texture->SetFileName("/nowhere/bricks.png");
        texture->SetMediaName("bricksClip");
        texture->SetUVTranslation(ZevVector2(0.25, -0.5));
        texture->SetUVScaling(ZevVector2(2.0, 3.0));
        texture->SetCropping(1, 2, 3, 4);
        texture->SetAlphaSource(ZevTexture::eBlack);
        texture->SetWrapMode(1, 0);
        phong->Diffuse.ConnectSrcObject(texture);
        // The order of these calls gives the indices 0, 1 and 2 under which the round trip test
        // looks the materials up again.
        node->AddMaterial(phong);
        node->AddMaterial(lambert);
        node->AddMaterial(plain);
        return node;
    }
};

TEST_F(Zev7MaterialsTest, MaterialsRoundTripInBinaryAndAscii)
{
    ZevNode* node = BuildMaterialScene();
    // Form 0 is text and form 1 binary. Both writes use the same scene, so anything the first one
    // left behind on a material would reach the second as well.
    for (int form : {0, 1}) {
        const std::string path = (scratch / ("materials" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form), "");
        // The old-style properties were made for the write only.
        for (const char* old : {"Emissive", "Ambient", "Diffuse", "Opacity", "Specular", "Shininess", "Reflectivity"})
            for (int i = 0; i < node->GetMaterialCount(); ++i)
                EXPECT_FALSE(node->GetMaterial(i)->FindProperty(old).IsValid()) << old << " on " << i;
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        // The materials read back carry extra old-style properties that the built ones lack, yet
        // no difference is expected: the comparison passes over them. That is why they are checked
        // one by one below.
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << form;

        // The file carried them; reading keeps them as they came.
        const ZevNode* shaded = read->GetRootNode()->GetChild(0);
        ASSERT_EQ(shaded->GetMaterialCount(), 3);
        const ZevSurfaceMaterial* shiny = shaded->GetMaterial(0);
        EXPECT_DOUBLE_EQ(shiny->FindProperty("Reflectivity").Get<double>(), 0.125);
        EXPECT_DOUBLE_EQ(shiny->FindProperty("Shininess").Get<double>(), 42.0);
        EXPECT_DOUBLE_EQ(shiny->FindProperty("Opacity").Get<double>(), 0.75);
        const ZevDouble3 diffuse = shiny->FindProperty("Diffuse").Get<ZevDouble3>();
        EXPECT_DOUBLE_EQ(diffuse[2], 0.3);
        const ZevSurfaceMaterial* matte = shaded->GetMaterial(1);
        // The old-style set depends on the class: a Lambert gets no Reflectivity, and the plain
        // material gets no Diffuse.
        EXPECT_TRUE(matte->FindProperty("Emissive").IsValid());
        EXPECT_FALSE(matte->FindProperty("Reflectivity").IsValid());
        EXPECT_FALSE(shaded->GetMaterial(2)->FindProperty("Diffuse").IsValid());
        read->Destroy();
    }
}

// The shading model comes from the record itself, as with "BLINN", or from a field in its block,
// as with "flat", and letter case does not matter for these. Blinn gives a Phong, and so does a
// record without a model; a name the reader has no class for, such as "Toon", gives the plain
// material, which keeps the name.
TEST_F(Zev7MaterialsTest, RecordsChooseTheirClass)
{
    const std::string path = CraftObjects("classes.zev", {"Material"}, [](ZevStreamFieldFile& file) {
        RecordWith(file, "Material", 10, "Material::unnamed", "", [&] { file.FieldWriteNamedInt("Version", 102); });
        RecordWith(file, "Material", 11, "Material::blinn", "BLINN", [] {});
        RecordWith(file, "Material", 12, "Material::flat", "", [&] { file.FieldWriteNamedString("ShadingModel", "lAmBeRt"); });
        RecordWith(file, "Material", 13, "Material::toon", "Toon", [] {});
        // This names a registered class and not a shading model. The reader makes nothing, rather
        // than a plain material with that model.
        RecordWith(file, "Material", 14, "Material::notMaterial", "ZevNode", [] {});
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    const struct {
        const char* name;
        ZevClassId classId;
    } cases[] = {{"unnamed", ZevSurfacePhong::ClassId},
                 {"blinn", ZevSurfacePhong::ClassId},
                 {"flat", ZevSurfaceLambert::ClassId},
                 {"toon", ZevSurfaceMaterial::ClassId}};
    for (const auto& c : cases) {
        const ZevObject* material = FindIn(read, c.name);
        ASSERT_NE(material, nullptr) << c.name;
        EXPECT_TRUE(material->GetClassId() == c.classId) << c.name << " is " << material->GetTypeName();
    }
    EXPECT_STREQ(ZevSurfaceMaterial::Cast(FindIn(read, "toon"))->ShadingModel.Get().Buffer(), "Toon");
    // A registered class that is no material gives nothing.
    EXPECT_EQ(FindIn(read, "notMaterial"), nullptr);
    read->Destroy();
}

// The same old-style block goes into three records. In version 101 it sets the properties of the
// class; in version 102 it leaves them at their defaults.
TEST_F(Zev7MaterialsTest, OlderRecordsConvertOldStyleProperties)
{
    const std::string path = CraftObjects("old.zev", {"Material"}, [](ZevStreamFieldFile& file) {
        // Sharing one block means that only version and class can make the results differ. The
        // lambda holds file by reference, so it may run only inside this callback.
        const auto oldBlock = [&file] {
            Block(file, "Properties70", [&] {
                OldProperty(file, "Opacity", "double", {0.25});
                OldProperty(file, "Diffuse", "Vector3D", {0.2, 0.4, 0.6});
                OldProperty(file, "Reflectivity", "double", {0.3});
            });
        };
        RecordWith(file, "Material", 10, "Material::phong101", "Phong", [&] {
            file.FieldWriteNamedInt("Version", 101);
            oldBlock();
        });
        RecordWith(file, "Material", 11, "Material::lambert101", "Lambert", [&] {
            file.FieldWriteNamedInt("Version", 101);
            oldBlock();
        });
        RecordWith(file, "Material", 12, "Material::phong102", "Phong", [&] {
            file.FieldWriteNamedInt("Version", 102);
            oldBlock();
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    const auto* phong = ZevSurfacePhong::Cast(FindIn(read, "phong101"));
    ASSERT_NE(phong, nullptr);
    // Opacity and transparency run opposite ways: 1 - 0.25 = 0.75.
    EXPECT_DOUBLE_EQ(phong->TransparencyFactor.Get(), 0.75);
    EXPECT_DOUBLE_EQ(phong->Diffuse.Get()[1], 0.4);
    // The old-style colour already has the factor multiplied in, so the factor has to be 1 or the
    // colour would be dimmed twice.
    EXPECT_DOUBLE_EQ(phong->DiffuseFactor.Get(), 1.0);
    EXPECT_DOUBLE_EQ(phong->ReflectionFactor.Get(), 0.3);
    // Converting copies the value; the old-style property stays on the material.
    EXPECT_TRUE(phong->FindProperty("Opacity").IsValid());

    // Reflectivity is a Phong row; the Lambert takes the others.
    const auto* lambert = ZevSurfaceLambert::Cast(FindIn(read, "lambert101"));
    ASSERT_NE(lambert, nullptr);
    EXPECT_DOUBLE_EQ(lambert->TransparencyFactor.Get(), 0.75);
    EXPECT_DOUBLE_EQ(lambert->Diffuse.Get()[2], 0.6);

    const auto* current = ZevSurfacePhong::Cast(FindIn(read, "phong102"));
    ASSERT_NE(current, nullptr);
    // Made from the manager and not in the read scene, this Phong has the default values.
    // Comparing with it, and not with fixed numbers, keeps the test right if a default changes.
    const ZevSurfacePhong* fresh = ZevSurfacePhong::Create(manager, "fresh");
    EXPECT_DOUBLE_EQ(current->TransparencyFactor.Get(), fresh->TransparencyFactor.Get());
    EXPECT_DOUBLE_EQ(current->ReflectionFactor.Get(), fresh->ReflectionFactor.Get());
    EXPECT_DOUBLE_EQ(current->DiffuseFactor.Get(), fresh->DiffuseFactor.Get());
    read->Destroy();
}

TEST_F(Zev7MaterialsTest, TextureFieldsAndFilesBesideTheZevFile)
{
    const std::string beside = (scratch / "found.png").string();
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the read looks for it.
    std::ofstream(beside) << "png";
    const std::string path = CraftObjects("textures.zev", {"Texture"}, [](ZevStreamFieldFile& file) {
        // FileName leads nowhere in each record, which leaves RelativeFilename to decide. It is
        // tried beside the Zev file: "found.png" is there and replaces the name, "absent.png" is
        // not, and the texture keeps FileName as written.
        const auto texture = [&file](int64_t id, const char* name, const char* alpha, const char* relative) {
            RecordWith(file, "Texture", id, name, "", [&] {
                file.FieldWriteNamedString("FileName", "/nowhere/missing.png");
                file.FieldWriteNamedString("RelativeFilename", relative);
                file.FieldWriteNamedString("Texture_Alpha_Source", alpha);
                file.FieldWriteBegin("Cropping");
                for (int value : {5, 6, 7, 8})
                    file.FieldWriteInt(value);
                file.FieldWriteEnd();
            });
        };
        // Alpha source names are matched with their case: "alpha_black" is not known and gives
        // eNone, while "Alpha_Black" gives eBlack.
        texture(10, "Texture::lower", "alpha_black", "found.png");
        texture(11, "Texture::exact", "Alpha_Black", "absent.png");
        texture(12, "Texture::intensity", "RGB_Intensity", "");
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevFileTexture* lower = ZevFileTexture::Cast(FindIn(read, "lower"));
    ZevFileTexture* exact = ZevFileTexture::Cast(FindIn(read, "exact"));
    ZevFileTexture* intensity = ZevFileTexture::Cast(FindIn(read, "intensity"));
    ASSERT_TRUE(lower && exact && intensity);
    EXPECT_EQ(lower->GetAlphaSource(), ZevTexture::eNone);
    EXPECT_EQ(exact->GetAlphaSource(), ZevTexture::eBlack);
    EXPECT_EQ(intensity->GetAlphaSource(), ZevTexture::eRGBIntensity);
    EXPECT_EQ(std::filesystem::path(lower->GetFileName()), std::filesystem::path(beside));
    EXPECT_STREQ(exact->GetFileName(), "/nowhere/missing.png");
    EXPECT_EQ(lower->GetCroppingFirst(), 5);
    EXPECT_EQ(lower->GetCroppingSecond(), 6);
    EXPECT_EQ(lower->GetCroppingThird(), 7);
    EXPECT_EQ(lower->GetCroppingFourth(), 8);
    read->Destroy();
}

TEST_F(Zev7MaterialsTest, BindingTablesImplementationsAndProceduralTexturesRoundTrip)
{
    ZevBindingTable* table = ZevBindingTable::Create(scene, "bindings");
    // A row holds source, source type, destination and destination type. The flag of SetEntryType
    // says which type is meant, true for the source; the two types differ in both rows, so a swap
    // would show.
    const char* const rows[2][4] = {{"DiffuseColor", "ZevPropertyEntry", "diffuse", "ZevSemanticEntry"},
                                    {"glossOp", "ZevOperatorEntry", "gloss", "ZevSemanticEntry"}};
    for (const auto& row : rows) {
        ZevBindingTableEntry& entry = table->AddNewEntry();
        entry.SetSource(row[0]);
        entry.SetEntryType(row[1], true);
        entry.SetDestination(row[2]);
        entry.SetEntryType(row[3], false);
    }
    ZevBindingOperator* op = ZevBindingOperator::Create(scene, "glossOp");
    op->AddNewEntry().SetSource("ShininessExponent");
    ZevImplementation::Create(scene, "shader");
    ZevProceduralTexture::Create(scene, "noise");
    for (int form : {0, 1}) {
        const std::string path = (scratch / ("bindings" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form), "");
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        const auto* readTable = ZevBindingTable::Cast(FindIn(read, "bindings"));
        ASSERT_NE(readTable, nullptr);
        ASSERT_EQ(readTable->GetEntryCount(), 2u);
        // Entries are compared by position, so their order has to survive as well.
        for (uint64_t i = 0; i < 2; ++i) {
            const ZevBindingTableEntry& entry = readTable->GetEntry(i);
            EXPECT_STREQ(entry.GetSource(), rows[i][0]);
            EXPECT_STREQ(entry.GetEntryType(true), rows[i][1]);
            EXPECT_STREQ(entry.GetDestination(), rows[i][2]);
            EXPECT_STREQ(entry.GetEntryType(false), rows[i][3]);
        }
        const auto* readOp = ZevBindingOperator::Cast(FindIn(read, "glossOp"));
        ASSERT_NE(readOp, nullptr);
        ASSERT_EQ(readOp->GetEntryCount(), 1u);
        EXPECT_STREQ(readOp->GetEntry(0).GetSource(), "ShininessExponent");
        // Nothing was set on these two, so it is enough that each comes back as its own class.
        EXPECT_NE(ZevImplementation::Cast(FindIn(read, "shader")), nullptr);
        EXPECT_NE(ZevProceduralTexture::Cast(FindIn(read, "noise")), nullptr);
        read->Destroy();
        if (form == 0) {
            const std::string text = test_support::ReadFileBytes(path);
            EXPECT_NE(text.find("ProceduralTexture: 100"), std::string::npos);
        }
    }
}

} // namespace
