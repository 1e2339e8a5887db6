// ZEV 5 scene settings and legacy materials.

#include "zev5_reader_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_time_mode.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_global_light_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"

#include <cstring>
#include <string>

namespace {

using Zev5SettingsTest = Zev5ReaderTest;

// Writes a field that has no values of its own, only a block. The body runs between the block's
// begin and end, so what it writes lands inside, and calls can nest: a body may call this again
// for an inner block, as the Version5 and Media writers do. Each begin is closed in reverse order.
void WriteZev5TestBlock(ZevStreamFieldFile& file, const char* name, const Zev5TestBody& body)
{
    file.FieldWriteBegin(name);
    file.FieldWriteBlockBegin();
    body(file);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Only y varies between planes. The first three doubles are what the tests read back as mOrigin,
// so y 2.0 must come back as the origin (0, 2, 0).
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
            // The key is spelled FlogEnable in the stream, and GetFogEnable is expected to be true
            // after it. Changing the spelling here changes the input being tested.
            f.FieldWriteNamedInt("FlogEnable", 1);
            f.FieldWriteNamedDouble("FogStart", 50.0);
            f.FieldWriteNamedDouble("FogEnd", 20.0);
        });
        WriteZev5TestBlock(file, "AmbientRenderSettings", [](ZevStreamFieldFile&) {});
    }));
    ZevGlobalLightSettings& light = scene->GlobalLightSettings();
    EXPECT_TRUE(light.GetFogEnable());
    EXPECT_DOUBLE_EQ(light.GetFogStart(), 50.0);
    // The written end of 20 lies before the start of 50, so the end comes out as 50 while the
    // start keeps its value. The fog range collapses to zero length instead of running backwards.
    EXPECT_DOUBLE_EQ(light.GetFogEnd(), 50.0);
    // A block without the colour gives black with alpha 0.
    EXPECT_EQ(light.GetAmbientColor(), ZevColor(0.0, 0.0, 0.0, 0.0));
}

// Count is 2 but three planes follow, so the plane at y 3 must be dropped. Index 1 is then the
// plane at y 2.
TEST_P(Zev5SettingsTest, ShadowPlanesStopAtTheCount)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestBlock(file, "ShadowPlanes", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedInt("Count", 2);
            for (double y : {1.0, 2.0, 3.0})
                WriteZev5TestPlane(f, y);
            // Written after the surplus plane, so the shadow flag must still be found when reading
            // of planes stops early.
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
            // The largest 32-bit signed value, with a single plane behind it. The count serves as
            // an upper limit only: the scene must end up with the one plane that is present.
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
            // In this legacy layout the material is written inside the model's own block, next to
            // its geometry, and reaches the mesh through the material element of layer 0.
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
    // The ASSERT checks from here on end the test before a missing layer, element or material
    // could be used by the lines below.
    ASSERT_GT(mesh->GetLayerCount(), 0);
    ZevLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->GetDirectArray().GetCount(), 1);
    // The material is read as a ZevSurfacePhong although its shading model is Lambert, since the
    // shininess is checked as well.
    auto* material = static_cast<ZevSurfacePhong*>(element->GetDirectArray().GetAt(0));
    ASSERT_NE(material, nullptr);
    // The "Material::" prefix belongs to the stored name and is gone from the object's name. The
    // shading model likewise changes, from "Lambert" to lower case.
    EXPECT_STREQ(material->GetName(), "Red");
    EXPECT_EQ(material->ShadingModel.Get(), ZevString("lambert"));
    EXPECT_DOUBLE_EQ(material->Diffuse.Get()[0], 1.0);
    EXPECT_DOUBLE_EQ(material->Diffuse.Get()[1], 0.0);
    // No diffuse factor is written, so 1.0 is what the material has without one. The colour
    // therefore counts in full.
    EXPECT_DOUBLE_EQ(material->DiffuseFactor.Get(), 1.0);
    // Alpha is opacity and is turned round on reading: 1 - 0.25 = 0.75.
    EXPECT_DOUBLE_EQ(material->TransparencyFactor.Get(), 0.75);
    // A 5800 file keeps the shininess as written.
    EXPECT_DOUBLE_EQ(material->Shininess.Get(), 128.0);
}

TEST_P(Zev5SettingsTest, LegacyRendererSettingsProducerCamerasAndTime)
{
    // The code is looked up rather than typed in, so the test follows the library's own table.
    // Here it is the losing value: the frame rate of 25 must give eZevPal, not 24 frames.
    const int legacy24 = ZevGetTimeModeLegacyCode(eZevFrames24);
    ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) {
        WriteZev5TestBlock(file, "RendererSetting", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("DefaultCamera", "Model::Producer Front");
            f.FieldWriteNamedInt("DefaultViewingMode", 2);
        });
        WriteZev5TestBlock(file, "Settings", [&](ZevStreamFieldFile& f) {
            f.FieldWriteBegin("Camera");
            f.FieldWriteString("Model::Producer Front");
            f.FieldWriteBlockBegin();
            WriteZev5TestDoubles(f, "Position", {1, 2, 3});
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
            f.FieldWriteBegin("Camera");
            // This name is not a producer camera. Its position of 7, 7, 7 must not reach the
            // producer front camera, which keeps 1, 2, 3.
            f.FieldWriteString("Model::Somebody");
            f.FieldWriteBlockBegin();
            WriteZev5TestDoubles(f, "Position", {7, 7, 7});
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
            // A frame rate other than "0.0" wins over the time mode.
            f.FieldWriteNamedString("FrameRate", "25");
            f.FieldWriteNamedInt("TimeMode", legacy24);
            f.FieldWriteNamedInt("TimeFormat", 1);
            // One marker name carries the prefix and the other does not, and both must be taken as
            // markers. "start" gets time 100 and "end" gets 500, which lets the checks tell them
            // apart by index.
            for (const char* name : {"Marker::start", "end"}) {
                f.FieldWriteBegin("TimeMarker");
                f.FieldWriteString(name);
                f.FieldWriteBlockBegin();
                f.FieldWriteNamedTime("Time", ZevTime(std::strcmp(name, "end") == 0 ? 500 : 100));
                f.FieldWriteNamedInt("Loop", 1);
                f.FieldWriteBlockEnd();
                f.FieldWriteEnd();
            }
            // Marker indices count from zero in file order, so 1 selects "end".
            f.FieldWriteNamedInt("ReferenceTimeIndex", 1);
        });
    }));
    ZevGlobalCameraSettings& cameras = scene->GlobalCameraSettings();
    EXPECT_STREQ(cameras.GetDefaultCamera(), "Producer Front");
    EXPECT_EQ(cameras.GetDefaultViewingMode(), 2);
    const ZevDouble3 position = cameras.GetCameraProducerFront()->Position.Get();
    EXPECT_TRUE(position[0] == 1.0 && position[1] == 2.0 && position[2] == 3.0);
    ZevGlobalSettings& settings = *scene->GetGlobalSettings();
    EXPECT_EQ(settings.GetTimeMode(), eZevPal);
    EXPECT_EQ(settings.GetTimeProtocol(), 1);
    ASSERT_EQ(settings.GetTimeMarkerCount(), 2);
    EXPECT_STREQ(settings.GetTimeMarker(0).mName.Buffer(), "start");
    EXPECT_EQ(settings.GetTimeMarker(1).mTime.Get(), 500);
    EXPECT_TRUE(settings.GetTimeMarker(1).mLoop);
    EXPECT_EQ(settings.GetCurrentTimeMarker(), 1);
}

TEST_P(Zev5SettingsTest, ObjectLayoutTimeModeAndRendererSettingLiveInVersion5)
{
    const int legacy24 = ZevGetTimeModeLegacyCode(eZevFrames24);
    ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) {
        // Here the cameras are models among the objects, not entries in a settings block. Both get
        // the same position; what sets them apart is the name, since only "Producer Front" feeds
        // the global camera settings while "Shot" stays an ordinary node.
        WriteZev5TestObjects(file, {"Model"}, [](ZevStreamFieldFile& objects) {
            for (const char* name : {"Model::Producer Front", "Model::Shot"}) {
                objects.FieldWriteBegin("Model");
                objects.FieldWriteString(name);
                objects.FieldWriteString("Camera");
                objects.FieldWriteBlockBegin();
                objects.FieldWriteNamedString("Type", "Camera");
                WriteZev5TestDoubles(objects, "Position", {4, 5, 6});
                objects.FieldWriteBlockEnd();
                objects.FieldWriteEnd();
            }
        });
        // Settings and RendererSetting are nested one level down in Version5, whereas the legacy
        // test writes them at the top level.
        WriteZev5TestBlock(file, "Version5", [&](ZevStreamFieldFile& f) {
            WriteZev5TestBlock(f, "Settings", [&](ZevStreamFieldFile& s) {
                // The text "0.0" stands for no frame rate, so the time mode decides and 24 frames
                // is expected. This is the counterpart of the "25" case in the legacy test.
                s.FieldWriteNamedString("FrameRate", "0.0");
                s.FieldWriteNamedInt("TimeMode", legacy24);
            });
            WriteZev5TestBlock(f, "RendererSetting", [](ZevStreamFieldFile& r) {
                r.FieldWriteNamedString("DefaultCamera", "Model::Shot");
            });
        });
    }));
    ZevGlobalSettings& settings = *scene->GetGlobalSettings();
    EXPECT_EQ(settings.GetTimeMode(), eZevFrames24);
    // The default camera is read from the global settings here, while the legacy test reads it
    // from the global camera settings.
    EXPECT_STREQ(settings.GetDefaultCamera().Buffer(), "Shot");
    // The producer camera's node leaves the scene; its settings stay.
    ZevCamera* front = scene->GlobalCameraSettings().GetCameraProducerFront();
    // A node with this name is accepted only if it is the producer camera's own node. The loop
    // also passes when no such node is found.
    for (int i = 0; i < scene->GetSrcObjectCount<ZevNode>(); ++i) {
        ZevNode* node = scene->GetSrcObject<ZevNode>(i);
        if (std::strcmp(node->GetName(), "Producer Front") == 0) {
            EXPECT_EQ(node, front->GetNode(0));
        }
    }
    EXPECT_NE(scene->FindNodeByName("Shot"), nullptr);
    const ZevDouble3 position = front->Position.Get();
    EXPECT_TRUE(position[0] == 4.0 && position[1] == 5.0 && position[2] == 6.0);
}

// A legacy model with one texture naming the clip, then the body's media.
void WriteZev5TestMediaScene(ZevStreamFieldFile& file, const Zev5TestBody& videos)
{
    WriteZev5TestModel(file, "Box", [](ZevStreamFieldFile& f) {
        WriteZev5TestDoubles(f, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0});
        WriteZev5TestInts(f, "PolygonVertexIndex", {0, 1, -3});
        f.FieldWriteBegin("Texture");
        f.FieldWriteString("Texture::skin");
        f.FieldWriteBlockBegin();
        // The texture has no file name of its own. The clip's name is its only link to a file, and
        // the model is written before the media, so the clip comes later in the stream than the
        // texture that names it.
        f.FieldWriteNamedString("Media", "Video::clip");
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    });
    // The outer Video block groups the clips, and each clip is again a field called Video inside
    // it.
    WriteZev5TestBlock(file, "Media", [&](ZevStreamFieldFile& media) { WriteZev5TestBlock(media, "Video", videos); });
}

// With an embedded path the clip also gets a Content field made from that file. The default empty
// string leaves Content out, so the clip only refers to its file.
void WriteZev5TestClip(ZevStreamFieldFile& file, const char* name, const std::string& path, const char* relative,
                       const std::string& embedded = std::string())
{
    file.FieldWriteBegin("Video");
    file.FieldWriteString(name);
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", "Clip");
    file.FieldWriteNamedString("Filename", path.c_str());
    file.FieldWriteNamedString("RelativeFilename", relative);
    if (!embedded.empty()) {
        file.FieldWriteBegin("Content");
        file.FieldWriteEmbeddedFile(embedded.c_str(), relative);
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Returns the first file texture in the scene, or null if there is none. The class is tested
// before the cast because the scene's texture list may hold other kinds.
ZevFileTexture* Zev5TestSceneTexture(ZevScene& scene)
{
    for (int i = 0; i < scene.GetTextureCount(); ++i) {
        if (ZevIsOf(scene.GetTexture(i), ZevFileTexture::ClassId))
            return static_cast<ZevFileTexture*>(scene.GetTexture(i));
    }
    return nullptr;
}

// Two clips share one name but point to different files, and the texture must take both its full
// and its relative file name from the first.
TEST_P(Zev5SettingsTest, TheFirstClipOfANameGivesTexturesTheirFile)
{
    const std::string first = scratch.Sub("first.png");
    const std::string second = scratch.Sub("second.png");
    ScratchFolder::WriteFile(first, "1");
    ScratchFolder::WriteFile(second, "2");
    ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) {
        WriteZev5TestMediaScene(file, [&](ZevStreamFieldFile& videos) {
            WriteZev5TestClip(videos, "Video::clip", first, "first.png");
            WriteZev5TestClip(videos, "Video::clip", second, "second.png");
        });
    }));
    ZevFileTexture* texture = Zev5TestSceneTexture(*scene);
    ASSERT_NE(texture, nullptr);
    // The expected path goes through Normalize too, so differences in path notation do not fail
    // the comparison.
    EXPECT_STREQ(texture->GetFileName(), ZevPathUtils::Normalize(first.c_str()).Buffer());
    EXPECT_STREQ(texture->GetRelativeFileName(), "first.png");
}

TEST_P(Zev5SettingsTest, ANotExtractedEmbeddedClipIsNamedByItsFileNameFields)
{
    const std::string source = scratch.Sub("source.png");
    ScratchFolder::WriteFile(source, "pixels");
    for (const bool extract : {false, true}) {
        SCOPED_TRACE(extract);
        // The option has to be set before Read, as it decides how that import treats the embedded
        // content.
        settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", extract);
        ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) {
            WriteZev5TestMediaScene(file, [&](ZevStreamFieldFile& videos) {
                WriteZev5TestClip(videos, "Video::clip", source, "source.png", source);
            });
        }));
        ZevFileTexture* texture = Zev5TestSceneTexture(*scene);
        ASSERT_NE(texture, nullptr);
        const std::string name = texture->GetFileName();
        EXPECT_NE(name, "1");
        EXPECT_TRUE(ZevFileUtils::Exist(name.c_str())) << name;
        // Holds for both runs: extracted or not, the texture's file exists and keeps the name
        // source.png. Its folder is not checked when extracting; without extraction the path must
        // be exactly that of the source.
        EXPECT_EQ(ZevPathUtils::GetFileName(name.c_str(), true), ZevString("source.png")) << name;
        if (!extract) {
            EXPECT_EQ(name, std::string(ZevPathUtils::Normalize(source.c_str()).Buffer()));
        }
    }
}

// Bool() runs every test of this suite twice, with the parameter false and then true.
INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5SettingsTest, ::testing::Bool());

} // namespace
