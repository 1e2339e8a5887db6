// ZEV 5 scene settings and legacy materials.

#include "zev5_reader_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_global_light_settings.h"
#include "scene/model/zev_node.h"

namespace {

using Zev5SettingsTest = Zev5ReaderTest;

void WriteZev5TestBlock(ZevStreamFieldFile& file, const char* name, const Zev5TestBody& body)
{
    file.FieldWriteBegin(name);
    file.FieldWriteBlockBegin();
    body(file);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void WriteZev5TestPlane(ZevStreamFieldFile& file, double y)
{
    file.FieldWriteBegin("Plane");
    for (double value : {0.0, y, 0.0, 0.0, 1.0, 0.0})
        file.FieldWriteDouble(value);
    file.FieldWriteInt(1);
    file.FieldWriteEnd();
}

TEST_P(Zev5SettingsTest, FogStartIsClampedBeforeTheEndIsSet)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestBlock(file, "FogOptions", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedInt("FlogEnable", 1);
            f.FieldWriteNamedDouble("FogStart", 50.0);
            f.FieldWriteNamedDouble("FogEnd", 20.0);
        });
        WriteZev5TestBlock(file, "AmbientRenderSettings", [](ZevStreamFieldFile&) {});
    }));
    ZevGlobalLightSettings& light = scene->GlobalLightSettings();
    EXPECT_TRUE(light.GetFogEnable());
    EXPECT_DOUBLE_EQ(light.GetFogStart(), 50.0);
    EXPECT_DOUBLE_EQ(light.GetFogEnd(), 50.0);
    // A block without the colour gives black with alpha 0.
    EXPECT_EQ(light.GetAmbientColor(), ZevColor(0.0, 0.0, 0.0, 0.0));
}

TEST_P(Zev5SettingsTest, ShadowPlanesStopAtTheCount)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestBlock(file, "ShadowPlanes", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedInt("Count", 2);
            for (double y : {1.0, 2.0, 3.0})
                WriteZev5TestPlane(f, y);
            f.FieldWriteNamedInt("UseShadow", 1);
        });
    }));
    ZevGlobalLightSettings& light = scene->GlobalLightSettings();
    ASSERT_EQ(light.GetShadowPlaneCount(), 2);
    EXPECT_EQ(light.GetShadowPlane(1)->mOrigin, ZevVector4(0.0, 2.0, 0.0));
    EXPECT_TRUE(light.GetShadowEnable());
}

TEST_P(Zev5SettingsTest, AHugeShadowPlaneCountReadsOnlyThePlanesPresent)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestBlock(file, "ShadowPlanes", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedInt("Count", 2147483647);
            WriteZev5TestPlane(f, 1.0);
        });
    }));
    EXPECT_EQ(scene->GlobalLightSettings().GetShadowPlaneCount(), 1);
}

TEST_P(Zev5SettingsTest, LegacyMaterialColoursAlphaAndShininess)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestModel(file, "Box", [](ZevStreamFieldFile& f) {
            WriteZev5TestDoubles(f, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0});
            WriteZev5TestInts(f, "PolygonVertexIndex", {0, 1, -3});
            f.FieldWriteBegin("Material");
            f.FieldWriteString("Material::Red");
            f.FieldWriteBlockBegin();
            f.FieldWriteNamedString("ShadingModel", "Lambert");
            WriteZev5TestDoubles(f, "Diffuse", {1, 0, 0});
            f.FieldWriteNamedDouble("Alpha", 0.25);
            f.FieldWriteNamedDouble("Shininess", 128.0);
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        });
    }));
    ZevMesh* mesh = scene->GetRootNode()->FindChild("Box")->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->GetLayerCount(), 0);
    ZevLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->GetDirectArray().GetCount(), 1);
    auto* material = static_cast<ZevSurfacePhong*>(element->GetDirectArray().GetAt(0));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Red");
    EXPECT_EQ(material->ShadingModel.Get(), ZevString("lambert"));
    EXPECT_DOUBLE_EQ(material->Diffuse.Get()[0], 1.0);
    EXPECT_DOUBLE_EQ(material->Diffuse.Get()[1], 0.0);
    EXPECT_DOUBLE_EQ(material->DiffuseFactor.Get(), 1.0);
    EXPECT_DOUBLE_EQ(material->TransparencyFactor.Get(), 0.75);
    // A 5800 file keeps the shininess as written.
    EXPECT_DOUBLE_EQ(material->Shininess.Get(), 128.0);
}

INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5SettingsTest, ::testing::Bool());

} // namespace
