// Material records: the class a record gives, old-style properties read
// from older records and made around the block on writing, round trips.

#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"

#include "scene/geometry/zev_surface_material.h"

#include <cmath>

namespace {

class Zev7MaterialsTest : public Zev7CraftedFileTest {
protected:
    static void MaterialRecord(ZevStreamFieldFile& file, int64_t id, const char* name, const char* subtype,
                               const std::function<void()>& body)
    {
        file.FieldWriteBegin("Material");
        file.FieldWriteInt64(id);
        file.FieldWriteString(name);
        file.FieldWriteString(subtype);
        file.FieldWriteBlockBegin();
        body();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    // One "P" line with the given values.
    static void OldProperty(ZevStreamFieldFile& file, const char* name, const char* type,
                            const std::vector<double>& values)
    {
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
        phong->Diffuse.Set(ZevDouble3(0.2, 0.4, 0.6));
        phong->DiffuseFactor.Set(0.5);
        phong->Reflection.Set(ZevDouble3(0.5, 0.5, 0.5));
        phong->ReflectionFactor.Set(0.5);
        phong->Shininess.Set(42.0);
        phong->TransparentColor.Set(ZevDouble3(1.0, 1.0, 1.0));
        phong->TransparencyFactor.Set(0.25);
        ZevSurfaceLambert* lambert = ZevSurfaceLambert::Create(scene, "matte");
        lambert->Emissive.Set(ZevDouble3(0.1, 0.0, 0.3));
        lambert->AmbientFactor.Set(0.75);
        lambert->MultiLayer.Set(true);
        ZevSurfaceMaterial* plain = ZevSurfaceMaterial::Create(scene, "custom");
        plain->ShadingModel.Set(ZevString("Toon"));
        node->AddMaterial(phong);
        node->AddMaterial(lambert);
        node->AddMaterial(plain);
        return node;
    }
};

TEST_F(Zev7MaterialsTest, MaterialsRoundTripInBinaryAndAscii)
{
    ZevNode* node = BuildMaterialScene();
    for (int form : {0, 1}) {
        const std::string path = (scratch / ("materials" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form), "");
        // The old-style properties were made for the write only.
        for (const char* old : {"Emissive", "Ambient", "Diffuse", "Opacity", "Specular", "Shininess", "Reflectivity"})
            for (int i = 0; i < node->GetMaterialCount(); ++i)
                EXPECT_FALSE(node->GetMaterial(i)->FindProperty(old).IsValid()) << old << " on " << i;
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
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
        EXPECT_TRUE(matte->FindProperty("Emissive").IsValid());
        EXPECT_FALSE(matte->FindProperty("Reflectivity").IsValid());
        EXPECT_FALSE(shaded->GetMaterial(2)->FindProperty("Diffuse").IsValid());
        read->Destroy();
    }
}

TEST_F(Zev7MaterialsTest, RecordsChooseTheirClass)
{
    const std::string path = CraftObjects("classes.zev", {"Material"}, [](ZevStreamFieldFile& file) {
        MaterialRecord(file, 10, "Material::unnamed", "", [&] { file.FieldWriteNamedInt("Version", 102); });
        MaterialRecord(file, 11, "Material::blinn", "BLINN", [] {});
        MaterialRecord(file, 12, "Material::flat", "", [&] { file.FieldWriteNamedString("ShadingModel", "lAmBeRt"); });
        MaterialRecord(file, 13, "Material::toon", "Toon", [] {});
        MaterialRecord(file, 14, "Material::notMaterial", "ZevNode", [] {});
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

TEST_F(Zev7MaterialsTest, OlderRecordsConvertOldStyleProperties)
{
    const std::string path = CraftObjects("old.zev", {"Material"}, [](ZevStreamFieldFile& file) {
        const auto oldBlock = [&file] {
            Block(file, "Properties70", [&] {
                OldProperty(file, "Opacity", "double", {0.25});
                OldProperty(file, "Diffuse", "Vector3D", {0.2, 0.4, 0.6});
                OldProperty(file, "Reflectivity", "double", {0.3});
            });
        };
        MaterialRecord(file, 10, "Material::phong101", "Phong", [&] {
            file.FieldWriteNamedInt("Version", 101);
            oldBlock();
        });
        MaterialRecord(file, 11, "Material::lambert101", "Lambert", [&] {
            file.FieldWriteNamedInt("Version", 101);
            oldBlock();
        });
        MaterialRecord(file, 12, "Material::phong102", "Phong", [&] {
            file.FieldWriteNamedInt("Version", 102);
            oldBlock();
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    const auto* phong = ZevSurfacePhong::Cast(FindIn(read, "phong101"));
    ASSERT_NE(phong, nullptr);
    EXPECT_DOUBLE_EQ(phong->TransparencyFactor.Get(), 0.75);
    EXPECT_DOUBLE_EQ(phong->Diffuse.Get()[1], 0.4);
    EXPECT_DOUBLE_EQ(phong->DiffuseFactor.Get(), 1.0);
    EXPECT_DOUBLE_EQ(phong->ReflectionFactor.Get(), 0.3);
    EXPECT_TRUE(phong->FindProperty("Opacity").IsValid());

    // Reflectivity is a Phong row; the Lambert takes the others.
    const auto* lambert = ZevSurfaceLambert::Cast(FindIn(read, "lambert101"));
    ASSERT_NE(lambert, nullptr);
    EXPECT_DOUBLE_EQ(lambert->TransparencyFactor.Get(), 0.75);
    EXPECT_DOUBLE_EQ(lambert->Diffuse.Get()[2], 0.6);

    const auto* current = ZevSurfacePhong::Cast(FindIn(read, "phong102"));
    ASSERT_NE(current, nullptr);
    const ZevSurfacePhong* fresh = ZevSurfacePhong::Create(manager, "fresh");
    EXPECT_DOUBLE_EQ(current->TransparencyFactor.Get(), fresh->TransparencyFactor.Get());
    EXPECT_DOUBLE_EQ(current->ReflectionFactor.Get(), fresh->ReflectionFactor.Get());
    EXPECT_DOUBLE_EQ(current->DiffuseFactor.Get(), fresh->DiffuseFactor.Get());
    read->Destroy();
}

} // namespace
