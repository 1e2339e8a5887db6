// Layered textures, videos, audio clips, thumbnails and the fix-ups after a
// read: records crafted field by field and scenes written and read back.

#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"

#include "scene/formats/zev7/zev7_options.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_library.h"
#include "scene/model/zev_media_clip.h"
#include "scene/processing/zev_user_notification.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// Adds the builders shared by the tests below: property lines, number lists, a crafted file with
// layer alphas, and a live scene with a layered texture. The crafted files allow values and field
// combinations that the scene writer would not be asked for.
class Zev7MediaTest : public Zev7CraftedFileTest {
protected:
    // One "P" line of an integer-valued property.
    static void IntProperty(ZevStreamFieldFile& file, const char* name, const char* type, int value)
    {
        // The order of the writes is the order in the file: name, type, two empty strings, then
        // the value. Booleans go through here as well, with "bool" as the type and 0 or 1 as the
        // value.
        file.FieldWriteBegin("P");
        for (const char* text : {name, type, "", ""})
            file.FieldWriteString(text);
        file.FieldWriteInt(value);
        file.FieldWriteEnd();
    }

    static void DoubleProperty(ZevStreamFieldFile& file, const char* name, double value)
    {
        file.FieldWriteBegin("P");
        for (const char* text : {name, "double", "Number", ""})
            file.FieldWriteString(text);
        file.FieldWriteDouble(value);
        file.FieldWriteEnd();
    }

    static void Values(ZevStreamFieldFile& file, const char* name, std::initializer_list<double> values, bool asInts)
    {
        // The numbers become one field with several values. Taking doubles for both kinds lets the
        // same helper write blend modes and alphas; the cast drops a fraction, and the modes
        // passed in are whole numbers.
        file.FieldWriteBegin(name);
        for (double value : values) {
            if (asInts)
                file.FieldWriteInt(static_cast<int>(value));
            else
                file.FieldWriteDouble(value);
        }
        file.FieldWriteEnd();
    }

    ZevIOSettings* Settings()
    {
        // The options are declared first, and a test then sets the ones it needs by path on the
        // returned object.
        ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevAddCommonIOSettings(*settings, false);
        ZevDeclareZevExportOptions(*settings);
        return settings;
    }

    // A layered texture "old" over two textures whose "Texture alpha" is
    // 0.5 and 2, its own alphas 0.25 and 0.75, in a file of the version.
    std::string CraftAlphaFile(int version)
    {
        // The version is part of the name, so that the 7100 and 7200 files made by one test do not
        // overwrite each other.
        const std::string name = "alphas" + std::to_string(version) + ".zev";
        return Craft(
            name.c_str(),
            [](ZevStreamFieldFile& file) {
                Documents(file);
                Definitions(file, {"LayeredTexture", "Texture"});
                Block(file, "Objects", [&] {
                    // The alpha of 2 is out of range on purpose: it shows that such a value does
                    // not replace the 0.75 of the layered texture's own list, while 0.5 is a valid
                    // replacement for 0.25.
                    for (const auto& [id, alpha] : {std::pair<int64_t, double>{20, 0.5}, {21, 2.0}}) {
                        RecordWith(file, "Texture", id, ("Texture::layer" + std::to_string(id)).c_str(), "", [&] {
                            Block(file, "Properties70", [&] { DoubleProperty(file, "Texture alpha", alpha); });
                        });
                    }
                    RecordWith(file, "LayeredTexture", 10, "LayeredTexture::old", "", [&] {
                        Values(file, "BlendModes", {5, 5}, true);
                        Values(file, "Alphas", {0.25, 0.75}, false);
                    });
                });
                Block(file, "Connections", [&] {
                    // The order of the connections decides the layer index: texture 20 becomes
                    // layer 0 and texture 21 layer 1.
                    Connection(file, "OO", {20, 10});
                    Connection(file, "OO", {21, 10});
                });
            },
            false, nullptr, version);
    }

    ZevLayeredTexture* LayeredOf(ZevScene* read, const char* name) { return ZevLayeredTexture::Cast(FindIn(read, name)); }

    static std::pair<int, double> Layer(ZevLayeredTexture* texture, int index)
    {
        // No test expects -1 for a mode or an alpha, so a getter that leaves its output untouched
        // shows up as a failed comparison.
        std::pair<int, double> layer{-1, -1.0};
        texture->GetTextureBlendMode(index, layer.first);
        texture->GetTextureAlpha(index, layer.second);
        return layer;
    }

    // A phong whose diffuse colour shows a layered texture of two file
    // textures (darken at a quarter, screen at three quarters).
    ZevLayeredTexture* BuildLayeredScene()
    {
        ZevNode* node = ZevNode::Create(scene, "shaded");
        scene->GetRootNode()->AddChild(node);
        ZevSurfacePhong* phong = ZevSurfacePhong::Create(scene, "shiny");
        node->AddMaterial(phong);
        ZevLayeredTexture* layered = ZevLayeredTexture::Create(scene, "stack");
        for (const char* name : {"bottom", "top"}) {
            ZevFileTexture* texture = ZevFileTexture::Create(scene, name);
            texture->SetFileName((std::string("/nowhere/") + name + ".png").c_str());
            // Connection order gives the indexes used below: "bottom" is layer 0 and "top" is
            // layer 1.
            layered->GetRootProperty().ConnectSrcObject(texture);
        }
        layered->SetTextureBlendMode(0, ZevLayeredTexture::eDarken);
        layered->SetTextureAlpha(0, 0.25);
        layered->SetTextureBlendMode(1, ZevLayeredTexture::eScreen);
        layered->SetTextureAlpha(1, 0.75);
        // This connection ties the layered texture to the node's material, so it is part of the
        // shading of the scene and not a loose object.
        phong->Diffuse.ConnectSrcObject(layered);
        return layered;
    }
};

TEST_F(Zev7MediaTest, LayeredTexturesRoundTripWithTheirModesAndAlphas)
{
    BuildLayeredScene();
    // Both file forms must carry the same content. Form 0 is the one other tests search as text.
    for (int form : {0, 1}) {
        const std::string path = (scratch / ("layered" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form), "");
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        // The general comparison covers the whole scene; the checks after it name the modes and
        // alphas directly, so they hold even if the comparison does not look at those. Exact
        // equality works because 0.25 and 0.75 have exact binary representations.
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << form;
        ZevLayeredTexture* layered = LayeredOf(read, "stack");
        ASSERT_NE(layered, nullptr);
        ASSERT_EQ(layered->GetInputCount(), 2);
        EXPECT_EQ(Layer(layered, 0), std::make_pair(static_cast<int>(ZevLayeredTexture::eDarken), 0.25));
        EXPECT_EQ(Layer(layered, 1), std::make_pair(static_cast<int>(ZevLayeredTexture::eScreen), 0.75));
        read->Destroy();
    }
}

// Alphas came with ZEV201200; older files keep the layer alphas on the
// layer textures.
TEST_F(Zev7MediaTest, LayeredTextureFormFollowsTheExportVersion)
{
    BuildLayeredScene();
    // The two versions lie on either side of the change. The number after the record name has to
    // move from 100 to 101 together with the appearance of the alpha list.
    const struct {
        const char* version;
        const char* record;
        bool alphas;
    } cases[] = {{"ZEV201100", "LayeredTexture: 100", false}, {"ZEV201200", "LayeredTexture: 101", true}};
    for (const auto& c : cases) {
        const std::string path = (scratch / (std::string(c.version) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, c.version, 0), "");
        // Form 0 writes readable text, so record headers and field names can be searched in the
        // raw bytes.
        const std::string text = test_support::ReadFileBytes(path);
        EXPECT_NE(text.find(c.record), std::string::npos) << c.version;
        // Comparing the search result with the flag checks both directions: the list must be
        // absent for ZEV201100 and present for ZEV201200.
        EXPECT_EQ(text.find("Alphas:") != std::string::npos, c.alphas) << c.version;
    }
}

TEST_F(Zev7MediaTest, LayeredTextureRecordsBoundModesAndAlphas)
{
    const std::string path =
        CraftObjects("layered.zev", {"LayeredTexture", "Texture"}, [](ZevStreamFieldFile& file) {
            // The textures are written but this callback connects none of them, so the layer
            // counts checked below follow from the length of "BlendModes".
            for (int64_t id : {20, 21, 22})
                Record(file, "Texture", id, ("Texture::layer" + std::to_string(id)).c_str(), "");
            RecordWith(file, "LayeredTexture", 10, "LayeredTexture::odd", "", [&] {
                // One value of each kind per layer: 31 and -1 are modes out of range and 7 is a
                // valid one; the alphas lie above the range, below it, and are not a number.
                Values(file, "BlendModes", {31, -1, 7}, true);
                Values(file, "Alphas", {1.5, -0.2, std::numeric_limits<double>::quiet_NaN()}, false);
            });
            RecordWith(file, "LayeredTexture", 11, "LayeredTexture::long", "", [&] {
                // One mode with two alphas: the modes fix the layer count at 1, so the second
                // alpha has no layer to go to.
                Values(file, "BlendModes", {3}, true);
                Values(file, "Alphas", {0.5, 0.25}, false);
            });
            RecordWith(file, "LayeredTexture", 12, "LayeredTexture::modeless", "", [] {});
        });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    // The read gives a usable scene although the status holds an error. The expected text includes
    // a line of the crafted file, so adding or removing fields written before that place changes
    // the number.
    EXPECT_EQ(lastStatus.GetCode(), ZevStatus::kInvalidParameter);
    EXPECT_STREQ(lastStatus.GetErrorText(), "line 46: Invalid parameter while reading layered texture Alphas");
    ZevLayeredTexture* odd = LayeredOf(read, "odd");
    ASSERT_NE(odd, nullptr);
    ASSERT_EQ(odd->GetInputCount(), 3);
    // Modes out of range become 5 and alphas are brought into 0 to 1: 31 with 1.5 gives 5 and 1.0,
    // -1 with -0.2 gives 5 and 0.0. The third layer keeps mode 7, and its NaN becomes 0.0.
    EXPECT_EQ(Layer(odd, 0), std::make_pair(5, 1.0));
    EXPECT_EQ(Layer(odd, 1), std::make_pair(5, 0.0));
    EXPECT_EQ(Layer(odd, 2), std::make_pair(7, 0.0));
    ZevLayeredTexture* longer = LayeredOf(read, "long");
    ASSERT_NE(longer, nullptr);
    ASSERT_EQ(longer->GetInputCount(), 1);
    EXPECT_EQ(Layer(longer, 0), std::make_pair(3, 0.5));
    ZevLayeredTexture* modeless = LayeredOf(read, "modeless");
    ASSERT_NE(modeless, nullptr);
    EXPECT_EQ(modeless->GetInputCount(), 0);
    read->Destroy();
}

// Layers connected after their records keep the modes and alphas read; a
// record without "BlendModes" keeps its layers (one each, normal).
TEST_F(Zev7MediaTest, ConnectedLayersKeepTheRecordsRead)
{
    const std::string path = Craft("layers.zev", [](ZevStreamFieldFile& file) {
        Documents(file);
        Definitions(file, {"LayeredTexture", "Texture"});
        Block(file, "Objects", [&] {
            for (int64_t id : {20, 21})
                Record(file, "Texture", id, ("Texture::layer" + std::to_string(id)).c_str(), "");
            RecordWith(file, "LayeredTexture", 10, "LayeredTexture::read", "", [&] {
                // Neither mode is 5 and neither alpha is 1.0, the values a layer has without a
                // record, so a connection that reset its layer would be noticed.
                Values(file, "BlendModes", {7, 12}, true);
                Values(file, "Alphas", {0.5, 0.125}, false);
            });
            RecordWith(file, "LayeredTexture", 11, "LayeredTexture::modeless", "", [] {});
        });
        Block(file, "Connections", [&] {
            // Both layered textures share the same two textures. For the first one the layers were
            // already counted by its modes; for the second the connections alone create them.
            for (int64_t layered : {10, 11}) {
                Connection(file, "OO", {20, layered});
                Connection(file, "OO", {21, layered});
            }
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevLayeredTexture* layered = LayeredOf(read, "read");
    ASSERT_NE(layered, nullptr);
    // Two modes read and two textures connected must still make two layers, not four: a connection
    // fills a layer from the record before it adds one.
    ASSERT_EQ(layered->GetInputCount(), 2);
    EXPECT_EQ(Layer(layered, 0), std::make_pair(7, 0.5));
    EXPECT_EQ(Layer(layered, 1), std::make_pair(12, 0.125));
    ZevLayeredTexture* modeless = LayeredOf(read, "modeless");
    ASSERT_NE(modeless, nullptr);
    ASSERT_EQ(modeless->GetInputCount(), 2);
    // The last layer is checked because it exists just if both connections added one. Mode 5 and
    // alpha 1.0 are what a layer gets without a record.
    EXPECT_EQ(Layer(modeless, 1), std::make_pair(5, 1.0));
    read->Destroy();
}

// Files before 7.2 keep each layer's alpha on its texture; an alpha out of
// range leaves the one read.
TEST_F(Zev7MediaTest, OlderFilesTakeLayerAlphasFromTheirTextures)
{
    // 7100 lies below the change and 7200 is the first version past it, so the pair pins the limit
    // itself.
    for (int version : {7100, 7200}) {
        ZevScene* read = ReadScene(CraftAlphaFile(version));
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        ZevLayeredTexture* layered = LayeredOf(read, "old");
        ASSERT_NE(layered, nullptr);
        ASSERT_EQ(layered->GetInputCount(), 2);
        // In the 7100 file the texture's 0.5 replaces the 0.25 of the list; in the 7200 file the
        // list stands. Layer 1 stays at 0.75 in both, since the texture's 2 is out of range.
        EXPECT_EQ(Layer(layered, 0).second, version == 7100 ? 0.5 : 0.25) << version;
        EXPECT_EQ(Layer(layered, 1).second, 0.75) << version;
        read->Destroy();
    }
}

// An import learns the file's own version from the reader, so a 7.1 file
// gets the same alpha repair as a direct read, and a 7.2 file none.
TEST_F(Zev7MediaTest, ImportedOlderFilesTakeLayerAlphasAsADirectReadDoes)
{
    for (int version : {7100, 7200}) {
        const std::string path = CraftAlphaFile(version);
        ZevImporter* importer = ZevImporter::Create(manager, "importer");
        // Initialize opens the file and has to come before the version is asked for and before the
        // import.
        ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetStatus().GetErrorText();
        int major = 0, minor = 0, revision = 0;
        importer->GetFileVersion(major, minor, revision);
        // The three parts are put together again as the number the file was crafted with: 7, 1 and
        // 0 give 7000 + 100 + 0 = 7100.
        EXPECT_EQ(major * 1000 + minor * 100 + revision, version);
        ZevScene* read = ZevScene::Create(manager, "imported");
        ASSERT_TRUE(importer->Import(read)) << importer->GetStatus().GetErrorText();
        // The scene was created from the manager, not from the importer, so it can still be
        // examined after the importer is gone.
        importer->Destroy();
        ZevLayeredTexture* layered = LayeredOf(read, "old");
        ASSERT_NE(layered, nullptr);
        ASSERT_EQ(layered->GetInputCount(), 2);
        EXPECT_EQ(Layer(layered, 0).second, version == 7100 ? 0.5 : 0.25) << version;
        read->Destroy();
    }
}

// The first boundary of a trimmed surface always starts a region; the
// others join the region before them unless they are outer ones.
TEST_F(Zev7MediaTest, TrimmedSurfacesRebuildTheirRegionsAfterARead)
{
    const std::string path = Craft("trim.zev", [](ZevStreamFieldFile& file) {
        Documents(file);
        Definitions(file, {"Geometry"});
        Block(file, "Objects", [&] {
            Record(file, "Geometry", 10, "Geometry::trim", "TrimNurbsSurface");
            // The pairs hold the object id and the outer flag. Boundary 11 comes first but is
            // marked as not outer, which is the case the rebuild has to correct; 12 is an inner
            // one and 13 an outer one.
            for (const auto& [id, outer] : {std::pair<int64_t, int>{11, 0}, {12, 0}, {13, 1}}) {
                RecordWith(file, "Geometry", id, ("Geometry::edge" + std::to_string(id)).c_str(), "Boundary", [&] {
                    Block(file, "Properties70", [&] { IntProperty(file, "OuterBoundary", "bool", outer); });
                });
            }
        });
        Block(file, "Connections", [&] {
            // The surface receives its boundaries in this order, and the grouping into regions
            // depends on it.
            for (int64_t boundary : {11, 12, 13})
                Connection(file, "OO", {boundary, 10});
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    auto* trim = ZevTrimNurbsSurface::Cast(FindIn(read, "trim"));
    ASSERT_NE(trim, nullptr);
    // 11 starts the first region in spite of its flag, 12 joins it, and 13 opens the second: three
    // boundaries in two regions of 2 and 1.
    ASSERT_EQ(trim->GetTrimRegionCount(), 2);
    EXPECT_EQ(trim->GetBoundaryCount(0), 2);
    EXPECT_EQ(trim->GetBoundaryCount(1), 1);
    ZevBoundary* first = ZevBoundary::Cast(FindIn(read, "edge11"));
    ASSERT_NE(first, nullptr);
    // The flag was written as 0, so a true value shows that the rebuild also marks the first
    // boundary itself and does not merely group it.
    EXPECT_TRUE(first->OuterBoundary.Get());
    read->Destroy();
}

TEST_F(Zev7MediaTest, VideosEmbedTheirMediaAndReadBackIntoTheMediaFolder)
{
    // The media gets a folder of its own, apart from the output folders, so that an extracted copy
    // can be told from the original by its parent folder.
    const std::filesystem::path source = scratch / "source";
    std::filesystem::create_directories(source);
    const std::string media = (source / "clip.png").string();
    // The length is given because the content holds a zero byte, at which a string built from the
    // literal alone would end. It is 1 + 3 + 3 = 7 bytes.
    std::ofstream(media, std::ios::binary) << std::string("\x89PNG\0\1\2", 7);
    ZevVideo* video = ZevVideo::Create(scene, "clip");
    video->SetFileName(media.c_str());
    video->SetUseMipMap(true);
    // The file of this video is not created, which makes it the one that cannot be embedded.
    ZevVideo* missing = ZevVideo::Create(scene, "gone");
    missing->SetFileName((source / "gone.png").string().c_str());
    // The notification object must exist before the writes, since the entry on the missing file is
    // read from it after each one.
    ZevUserNotification* notification = ZevUserNotification::Create(manager, "", "");
    ASSERT_NE(notification, nullptr);
    ZevIOSettings* settings = Settings();
    Zev7SetOptionBool(settings, "Export|AdvOptGrp|Zev|EMBEDDED", true);
    for (int form : {0, 1}) {
        // Separate folders keep media extracted from the first form from being found when the
        // second one is read.
        const std::filesystem::path out = scratch / ("out" + std::to_string(form));
        std::filesystem::create_directories(out);
        const std::string path = (out / "videos.zev").string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form, settings), "");
        // The missing file is named once per write; the clip is written.
        ZevNotificationEntry* entry = notification->GetEntry(ZevUserNotification::eEmbedMediaNotFound);
        ASSERT_NE(entry, nullptr);
        ASSERT_GE(entry->GetDetailCount(), 1);
        EXPECT_STREQ(entry->GetDetail(0)->Buffer(), (source / "gone.png").string().c_str());

        // With the original moved away during the read, the clip can come from nowhere but the
        // embedded bytes. It is moved back before the checks, because a failed one leaves the test
        // and because the next form has to embed the file again.
        std::filesystem::rename(media, media + ".away");
        ZevScene* read = ReadScene(path);
        std::filesystem::rename(media + ".away", media);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        auto* readVideo = ZevVideo::Cast(FindIn(read, "clip"));
        ASSERT_NE(readVideo, nullptr);
        const std::filesystem::path extracted(readVideo->GetFileName().Buffer());
        // The copy keeps the file name but lies in another folder, and its seven bytes match, zero
        // byte included.
        EXPECT_EQ(extracted.filename(), "clip.png");
        EXPECT_NE(extracted.parent_path(), source);
        EXPECT_EQ(test_support::ReadFileBytes(extracted), std::string("\x89PNG\0\1\2", 7));
        // The path of the extracted copy replaces the file name, while the original name still
        // records where the media came from.
        EXPECT_STREQ(readVideo->GetOriginalFilename(), media.c_str());
        EXPECT_TRUE(readVideo->GetUseMipMap());
        auto* readMissing = ZevVideo::Cast(FindIn(read, "gone"));
        ASSERT_NE(readMissing, nullptr);
        // Nothing was embedded for this video, so its path comes back as it was set.
        EXPECT_EQ(std::string(readMissing->GetFileName().Buffer()), (source / "gone.png").string());
        read->Destroy();
    }
    ZevUserNotification::Destroy(manager);
}

// With extraction off the embedded bytes stay in the file and no media
// folder is made; a missing file is not looked for beside the ZEV file.
TEST_F(Zev7MediaTest, ExtractionOffLeavesEmbeddedMediaInTheFile)
{
    const std::string media = (scratch / "tone.wav").string();
    std::ofstream(media, std::ios::binary) << "RIFF";
    ZevAudio* audio = ZevAudio::Create(scene, "tone");
    audio->SetFileName(media.c_str());
    ZevVideo* video = ZevVideo::Create(scene, "clip");
    // The audio clip and the video share one file on purpose; the last part of the test checks
    // that they also share one extracted copy.
    video->SetFileName(media.c_str());
    ZevIOSettings* settings = Settings();
    Zev7SetOptionBool(settings, "Export|AdvOptGrp|Zev|EMBEDDED", true);
    const std::filesystem::path out = scratch / "out";
    std::filesystem::create_directories(out);
    const std::string path = (out / "embedded.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 1, settings), "");
    // Once the original is gone, the reader can get the media from the embedded bytes alone.
    std::filesystem::remove(media);

    ZevIOSettings* off = Settings();
    // The switch is set on settings made for this read; the later read of the same file passes
    // none and so shows the default, which extracts.
    Zev7SetOptionBool(off, "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", false);
    ZevScene* read = ReadScene(path, "read", off);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    // The output folder holds one entry, the ZEV file. An extracted media folder would make it
    // two; the original was in the parent folder and does not count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 1);
    auto* readAudio = ZevAudio::Cast(FindIn(read, "tone"));
    auto* readVideo = ZevVideo::Cast(FindIn(read, "clip"));
    ASSERT_TRUE(readAudio && readVideo);
    // Both clips keep the path they were written with, although no file is there any more.
    EXPECT_EQ(std::string(readAudio->GetFileName().Buffer()), media);
    EXPECT_EQ(std::string(readVideo->GetFileName().Buffer()), media);
    read->Destroy();

    // With extraction on, both clips point at the one copy made.
    read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    readAudio = ZevAudio::Cast(FindIn(read, "tone"));
    readVideo = ZevVideo::Cast(FindIn(read, "clip"));
    ASSERT_TRUE(readAudio && readVideo);
    EXPECT_TRUE(std::filesystem::exists(readAudio->GetFileName().Buffer()));
    // The original was removed, so an existing file under another path can only be the extracted
    // copy.
    EXPECT_NE(std::string(readAudio->GetFileName().Buffer()), media);
    EXPECT_EQ(readAudio->GetFileName(), readVideo->GetFileName());
    read->Destroy();
}

// Thumbnail records: a custom size takes the record's own width and height
// (within reason), a short image is padded with zeros; a block with another encoding or no
// size gives no thumbnail.
TEST_F(Zev7MediaTest, ThumbnailsAreSizedByTheirOwnProperties)
{
    const auto image = [](ZevStreamFieldFile& file, int bytes) {
        std::vector<uint8_t> data(static_cast<size_t>(bytes));
        // Byte i holds i + 1, so no supplied byte is zero for the lengths used here and the start
        // of the padding can be told from the image.
        for (int i = 0; i < bytes; ++i)
            data[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
        file.FieldWriteBegin("ImageData");
        file.FieldWriteArrayUChar(bytes, data.data());
        file.FieldWriteEnd();
    };
    const std::string path = Craft("thumbnails.zev", [&](ZevStreamFieldFile& file) {
        Documents(file);
        Definitions(file, {"Thumbnail"});
        Block(file, "Objects", [&] {
            const auto customRecord = [&](int64_t id, const char* name, int format, int width, int height) {
                RecordWith(file, "Thumbnail", id, name, "", [&] {
                    file.FieldWriteNamedInt("Format", format);
                    // A size of -1 is read back as the custom size, the case in which the two
                    // properties written after the image decide its dimensions.
                    file.FieldWriteNamedInt("Size", -1);
                    image(file, 5);
                    Block(file, "Properties70", [&] {
                        IntProperty(file, "CustomWidth", "int", width);
                        IntProperty(file, "CustomHeight", "int", height);
                    });
                });
            };
            customRecord(10, "Thumbnail::custom", 1, 3, 2);
            // Gigabytes of image from a few bytes of file are not believed.
            customRecord(12, "Thumbnail::huge", 0, 30000, 20000);
            RecordWith(file, "Thumbnail", 11, "Thumbnail::square", "", [&] {
                // This record has no format field. The size of 64 then gives three bytes per
                // pixel: 64 * 64 * 3 = 12288, which is 0x3000.
                file.FieldWriteNamedInt("Size", 64);
                image(file, 100);
            });
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    auto* custom = ZevThumbnail::Cast(FindIn(read, "custom"));
    ASSERT_NE(custom, nullptr);
    ASSERT_EQ(custom->GetImageSize(), ZevThumbnail::eCustomSize);
    // Format 1 takes four bytes per pixel, so 3 by 2 pixels need 24 bytes while the record
    // supplies 5. Index 4 holds the last supplied byte, 5, and index 5 is the first one padded.
    ASSERT_EQ(custom->GetImageByteCount(), 3 * 2 * 4);
    EXPECT_EQ(custom->GetImageData()[4], 5);
    EXPECT_EQ(custom->GetImageData()[5], 0);
    auto* huge = ZevThumbnail::Cast(FindIn(read, "huge"));
    ASSERT_NE(huge, nullptr);
    // 30000 by 20000 would be 600 million pixels. The thumbnail object itself is still made, but
    // its size is left unset and it has no image.
    EXPECT_EQ(huge->GetImageSize(), ZevThumbnail::eNotSet);
    EXPECT_EQ(huge->GetImageData(), nullptr);
    auto* square = ZevThumbnail::Cast(FindIn(read, "square"));
    ASSERT_NE(square, nullptr);
    ASSERT_EQ(square->GetImageByteCount(), 0x3000);
    EXPECT_EQ(square->GetImageData()[99], 100);
    // The record supplies 100 of the 12288 bytes, so the remaining 12188 are checked to be zero up
    // to the very end.
    const std::vector<uint8_t> rest(square->GetImageData() + 100, square->GetImageData() + 0x3000);
    EXPECT_EQ(rest, std::vector<uint8_t>(0x3000 - 100, 0));
    read->Destroy();

    // The same inside the scene information, where another encoding gives
    // no thumbnail at all.
    for (int encoding : {1, 0}) {
        const std::string name = "thumbnail_block" + std::to_string(encoding) + ".zev";
        const std::string blockPath = Craft(name.c_str(), [&](ZevStreamFieldFile& file) {
            // The callback writes the scene information inside the document record, where the
            // thumbnail is a nested block and not an object with an id.
            Documents(file, 1, [&] {
                file.FieldWriteBegin("SceneInfo");
                file.FieldWriteString("SceneInfo::GlobalInfo");
                file.FieldWriteString("UserData");
                file.FieldWriteBlockBegin();
                file.FieldWriteNamedString("Type", "UserData");
                Block(file, "Thumbnail", [&] {
                    file.FieldWriteNamedInt("Size", 64);
                    // The two passes differ in this number alone, so the missing thumbnail in the
                    // first one can be put down to the encoding.
                    file.FieldWriteNamedInt("ImageEncoding", encoding);
                    image(file, 100);
                });
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            });
        });
        read = ReadScene(blockPath);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        ASSERT_NE(read->GetDocumentInfo(), nullptr);
        const ZevThumbnail* sceneThumbnail = read->GetDocumentInfo()->GetSceneThumbnail();
        if (encoding != 0) {
            EXPECT_EQ(sceneThumbnail, nullptr);
        } else {
            ASSERT_NE(sceneThumbnail, nullptr);
            ASSERT_EQ(sceneThumbnail->GetImageByteCount(), 0x3000);
            EXPECT_EQ(sceneThumbnail->GetImageData()[99], 100);
            EXPECT_EQ(sceneThumbnail->GetImageData()[100], 0);
        }
        read->Destroy();
    }
}

// The scene's thumbnail travels in the scene information and, up to
// ZEV201400, in every animation stack.
TEST_F(Zev7MediaTest, SceneThumbnailTravelsWithTheSceneInformation)
{
    ZevDocumentInfo* info = scene->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    info->mTitle = "Title";
    info->mAuthor = "Author";
    ZevThumbnail* thumbnail = ZevThumbnail::Create(scene, "picture");
    // Width and height are set before the custom size is chosen, as the byte count comes from
    // them: 4 * 3 pixels of 4 bytes make 48.
    thumbnail->CustomWidth.Set(4);
    thumbnail->CustomHeight.Set(3);
    thumbnail->SetFormat(ZevThumbnail::eRGBA_32);
    thumbnail->SetImageSize(ZevThumbnail::eCustomSize);
    ASSERT_EQ(thumbnail->GetImageByteCount(), 48);
    // The values run from 200 down to 153, distinct and without zeros, so shifted or padded image
    // data would differ.
    for (int i = 0; i < 48; ++i)
        thumbnail->GetImageData()[i] = static_cast<uint8_t>(200 - i);
    info->SetSceneThumbnail(thumbnail);
    // Two stacks make the copies per stack countable in the second half of the test, and each has
    // a layer of its own.
    for (const char* name : {"one", "two"})
        ZevAnimStack::Create(scene, name)->ConnectMember(ZevAnimLayer::Create(scene, name));
    for (int form : {0, 1}) {
        const std::string path = (scratch / ("info" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form), "");
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << form;
        ASSERT_NE(read->GetDocumentInfo(), nullptr);
        EXPECT_NE(read->GetDocumentInfo()->GetSceneThumbnail(), nullptr);
        read->Destroy();
    }
    // Up to ZEV201400 the image appears once in the scene information and once in each of the two
    // stacks, 1 + 2 = 3. For ZEV201600 the one in the scene information is left.
    const struct {
        const char* version;
        size_t images;
    } cases[] = {{"ZEV201400", 3}, {"ZEV201600", 1}};
    for (const auto& c : cases) {
        const std::string path = (scratch / (std::string(c.version) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, c.version, 0), "");
        const std::string text = test_support::ReadFileBytes(path);
        size_t images = 0;
        // Each search starts one character past the last hit, so an occurrence is counted once and
        // the loop ends when none is left.
        for (size_t at = text.find("ImageData:"); at != std::string::npos; at = text.find("ImageData:", at + 1))
            ++images;
        EXPECT_EQ(images, c.images) << c.version;
    }
}

// A record referring to another object is made from a clone of it: a
// video then takes only its properties from its own record.
TEST_F(Zev7MediaTest, VideoReferringToAnotherReadsItsPropertiesOnly)
{
    const std::string path = Craft("video_reference.zev", [](ZevStreamFieldFile& file) {
        Documents(file);
        // This entry ties the name "Reference_1" to object 5. The copy's record below uses that
        // name to say what it is cloned from.
        InternalReference(file, "Reference_1", 5, "Video::source");
        Definitions(file, {"Video"});
        Block(file, "Objects", [&] {
            RecordWith(file, "Video", 5, "Video::source", "Clip", [&] {
                Block(file, "Properties70", [&] {
                    file.FieldWriteBegin("P");
                    for (const char* text : {"Path", "KString", "XRefUrl", "", "/media/source.png"})
                        file.FieldWriteString(text);
                    file.FieldWriteEnd();
                });
                file.FieldWriteNamedInt("UseMipMap", 1);
            });
            // The header is written by hand because it carries two more strings than an ordinary
            // record: "ReferenceTo" and the name of the reference.
            file.FieldWriteBegin("Video");
            file.FieldWriteInt64(6);
            file.FieldWriteString("Video::copy");
            file.FieldWriteString("Clip");
            file.FieldWriteString("ReferenceTo");
            file.FieldWriteString("Reference_1");
            file.FieldWriteBlockBegin();
            // These two fields are there to be ignored. The relative name differs from the
            // source's, so taking it over would make the comparison at the end fail.
            file.FieldWriteNamedInt("UseMipMap", 0);
            file.FieldWriteNamedString("RelativeFilename", "elsewhere.png");
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    auto* source = ZevVideo::Cast(FindIn(read, "source"));
    auto* copy = ZevVideo::Cast(FindIn(read, "copy"));
    ASSERT_TRUE(source && copy);
    EXPECT_EQ(copy->GetPropertyTemplateObject(), source);
    // The copy's record has no path of its own, so this value reaches it through the source it was
    // cloned from.
    EXPECT_STREQ(copy->GetFileName().Buffer(), "/media/source.png");
    EXPECT_STREQ(copy->GetRelativeFileName().Buffer(), source->GetRelativeFileName().Buffer());
    read->Destroy();
}

// A video that takes its properties from a library's video is written with
// its header and properties only.
TEST_F(Zev7MediaTest, RecordsOfClonesLeaveOutWhatTheirTemplateHolds)
{
    // The library belongs to the manager and not to the scene, so the video in it is external to
    // what is written.
    ZevLibrary* library = ZevLibrary::Create(manager, "shelf");
    ZevVideo* video = ZevVideo::Create(library, "shared");
    video->SetFileName("/media/shared.png");
    ASSERT_NE(video->Clone(1, scene), nullptr);
    // The library stays outside the file only without the collapse.
    ZevIOSettings* settings = SettingsWith("Export|AdvOptGrp|Zev|COLLAPSE EXTERNALS", false);
    const std::string path = (scratch / "clones.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 0, settings), "");
    const std::string text = test_support::ReadFileBytes(path);
    const size_t at = text.find("Video: ");
    ASSERT_NE(at, std::string::npos) << text;
    // Cuts out one record, from its header to the first closing brace indented by a single tab.
    // Braces of nested blocks are indented deeper and do not end it, so fields of other records
    // cannot affect the searches below.
    const std::string record = text.substr(at, text.find("\n\t}", at) - at);
    EXPECT_NE(record.find("ReferenceTo"), std::string::npos) << record;
    // This search also matches "RelativeFilename", so one check rules out both file name fields.
    EXPECT_EQ(record.find("Filename"), std::string::npos) << record;
    EXPECT_EQ(record.find("UseMipMap"), std::string::npos) << record;
}

} // namespace
