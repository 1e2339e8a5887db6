// Shading, media and document records of ZEV 6 files: what the writer
// leaves in the Objects section, and the property blocks read back through
// the reader's routine.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_selection.h"
#include "scene/processing/zev_user_notification.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The values of the named field of the current block, as ints.
std::vector<int> Zev6IntValuesOf(ZevFieldFile& file, const char* field)
{
    // An absent field and a field without values both give an empty list; callers that care about
    // the difference compare the size or the contents.
    std::vector<int> values;
    if (!file.FieldReadBegin(field))
        return values;
    // Taken once before the reads, so the loop does not depend on how the count behaves while
    // values are being consumed.
    const int count = file.FieldReadGetValueCount();
    for (int i = 0; i < count; ++i)
        values.push_back(file.FieldReadInt());
    file.FieldReadEnd();
    return values;
}

// Creates the folders first, since an output stream does not make them. Binary mode keeps the
// bytes as given, and the stream closes on return, so the file is complete before a scene that
// refers to it is written.
void Zev6WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

} // namespace

// Tests build a scene or a separate document, write it, and look records up in the "Objects" block
// by kind and prefixed name. A record that was entered has to be left before the next lookup,
// because lookups search the current block.
class Zev6ShadingMediaTest : public Zev6Test {
protected:
    // Opens the written file's "Objects" block.
    std::unique_ptr<ZevStreamFieldFile> OpenObjects(const std::string& name)
    {
        // Null stands both for a file that could not be opened and for one without an "Objects"
        // block, so tests assert on the result before using it.
        auto file = OpenWritten(name);
        if (file && !Zev6EnterField(*file, "Objects"))
            return nullptr;
        return file;
    }

    // Enters the record of the kind whose first value is the prefixed name.
    static bool EnterRecord(ZevStreamFieldFile& file, const char* kind, const char* prefixedName)
    {
        // Starting over each time lets tests ask for records in any order, whatever their order in
        // the file.
        file.FieldReadRewind();
        const int count = file.FieldGetInstanceCount(kind);
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBegin(kind))
                return false;
            // The block is begun only when the name matches. On success the record and its block
            // both stay open for the caller to leave; a record with another name, or without a
            // block, is closed and the search goes on.
            if (std::string(file.FieldReadString()) == prefixedName && file.FieldReadBlockBegin())
                return true;
            file.FieldReadEnd();
        }
        return false;
    }
};

TEST_F(Zev6ShadingMediaTest, MaterialsAndTexturesWriteTheirRecordsAndPropertiesReadBack)
{
    ZevSurfacePhong* phong = ZevSurfacePhong::Create(scene, "red");
    phong->Diffuse.Set(ZevDouble3(0.8, 0.1, 0.2));
    ZevFileTexture* file = ZevFileTexture::Create(scene, "wood");
    file->SetFileName(Path("wood.png").c_str());
    ZevLayeredTexture* layered = ZevLayeredTexture::Create(scene, "stack");
    // Connecting the file texture gives the layered texture its one layer, which is why layer 0
    // can take a blend mode on the next line.
    layered->GetRootProperty().ConnectSrcObject(file);
    layered->SetTextureBlendMode(0, ZevLayeredTexture::eAdditive);
    ZevProceduralTexture::Create(scene, "noise");
    ASSERT_EQ(WriteFile(scene, "shading.zev"), "");

    auto objects = OpenObjects("shading.zev");
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->FieldGetInstanceCount("Material"), 1);
    EXPECT_EQ(objects->FieldGetInstanceCount("Texture"), 1);
    EXPECT_EQ(objects->FieldGetInstanceCount("LayeredTexture"), 1);
    // The scene does hold a procedural texture, yet no record of that kind is expected in the
    // file.
    EXPECT_EQ(objects->FieldGetInstanceCount("ProceduralTexture"), 0);

    ASSERT_TRUE(EnterRecord(*objects, "Material", "Material::red"));
    EXPECT_EQ(objects->FieldReadNamedInt("Version", 0), 102);
    EXPECT_STREQ(objects->FieldReadNamedString("ShadingModel", ""), "phong");
    // The block read back gives the material's values.
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    // A fresh material on the manager, not the scene's own, so the diffuse values compared below
    // can only match if they came from the file.
    ZevSurfacePhong* back = ZevSurfacePhong::Create(manager, "back");
    // Must run while the Material block is still entered, as the properties are read from the
    // current block.
    EXPECT_TRUE(reader.ReadProperties(back, *objects, true));
    const ZevDouble3 diffuse = back->Diffuse.Get();
    EXPECT_DOUBLE_EQ(diffuse[0], 0.8);
    EXPECT_DOUBLE_EQ(diffuse[1], 0.1);
    EXPECT_DOUBLE_EQ(diffuse[2], 0.2);
    // It belongs to the manager and not to the scene, so the test destroys it itself.
    back->Destroy();
    Zev6LeaveField(*objects);

    ASSERT_TRUE(EnterRecord(*objects, "Texture", "Texture::wood"));
    EXPECT_EQ(objects->FieldReadNamedInt("Version", 0), 202);
    // Relative to the folder of the written file, where the texture path points. No such image is
    // created here; the record needs only the name.
    EXPECT_STREQ(objects->FieldReadNamedString("RelativeFilename", ""), "wood.png");
    Zev6LeaveField(*objects);

    ASSERT_TRUE(EnterRecord(*objects, "LayeredTexture", "LayeredTexture::stack"));
    // The record holds an inner field with the same name as its own kind; this reads that inner
    // field.
    EXPECT_EQ(objects->FieldReadNamedInt("LayeredTexture", 0), 100);
    EXPECT_EQ(Zev6IntValuesOf(*objects, "BlendModes"), std::vector<int>{ZevLayeredTexture::eAdditive});
    // No layer alpha was set, so the field is left out altogether.
    EXPECT_EQ(objects->FieldGetInstanceCount("Alphas"), 0);
    Zev6LeaveField(*objects);
}

TEST_F(Zev6ShadingMediaTest, ADocumentThatIsNoSceneWritesEachLayeredTextureAndPlainCollectionOnce)
{
    ZevDocument* document = ZevDocument::Create(manager, "library");
    ZevLayeredTexture::Create(document, "stack");
    ZevCollection::Create(document, "plain");
    // The selection set and the display layer are here to show that neither is counted as a
    // "Collection" record: only "plain" is, giving a count of 1.
    ZevSelectionSet::Create(document, "picked");
    ZevDisplayLayer::Create(document, "shown");
    ZevBindingOperator::Create(document, "op");
    ASSERT_EQ(WriteFile(document, "library.zev"), "");

    auto objects = OpenObjects("library.zev");
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->FieldGetInstanceCount("LayeredTexture"), 1);
    EXPECT_EQ(objects->FieldGetInstanceCount("Collection"), 1);
    ASSERT_TRUE(EnterRecord(*objects, "Collection", "Collection::plain"));
    EXPECT_EQ(objects->FieldReadNamedInt("Version", 0), 100);
    Zev6LeaveField(*objects);
    // Its own record only: the generic writer leaves binding operators out.
    EXPECT_EQ(objects->FieldGetInstanceCount("BindingOperator"), 1);
    // The document was made on the manager rather than in the fixture's scene, so it is destroyed
    // by hand once the checks are done.
    document->Destroy();
}

TEST_F(Zev6ShadingMediaTest, VideosEmbedTheirFilesIntoBinaryFilesOnly)
{
    // The file has to exist on disk, since its bytes are what gets embedded.
    Zev6WriteBytes(scratch / "clip.avi", "frames");
    settings->SetBoolProp("Export|AdvOptGrp|Zev|EMBEDDED", true);
    ZevVideo* video = ZevVideo::Create(scene, "clip");
    video->SetFileName(Path("clip.avi").c_str());
    struct Form {
        int form;
        bool embedded;
    };
    // The embedding option is on for both passes, so the form alone decides: 0 (ASCII) leaves the
    // content out and 1 (binary) puts it in.
    for (const Form& form : {Form{0, false}, Form{1, true}}) {
        SCOPED_TRACE(form.form);
        ASSERT_EQ(WriteFile(scene, "video.zev", "ZEV201000", form.form), "");
        auto objects = OpenObjects("video.zev");
        ASSERT_TRUE(objects);
        ASSERT_TRUE(EnterRecord(*objects, "Video", "Video::clip"));
        EXPECT_STREQ(objects->FieldReadNamedString("Filename", ""), Path("clip.avi").c_str());
        EXPECT_STREQ(objects->FieldReadNamedString("RelativeFilename", ""), "clip.avi");
        // The three fields come and go together: one of each with embedded content, none without.
        for (const char* field : {"Content", "OriginalFormat", "OriginalFilename"})
            EXPECT_EQ(objects->FieldGetInstanceCount(field), form.embedded ? 1 : 0) << field;
        // The version goes with the content: 101 when embedded, while the default of 0 comes back
        // from the ASCII file because the field is not written there.
        EXPECT_EQ(objects->FieldReadNamedInt("Version", 0), form.embedded ? 101 : 0);
        Zev6LeaveField(*objects);
    }
}

TEST_F(Zev6ShadingMediaTest, AVideoWithoutPathIsNamedFromItsRelativeNameAndAMissingFileIsReported)
{
    settings->SetBoolProp("Export|AdvOptGrp|Zev|EMBEDDED", true);
    ZevVideo* video = ZevVideo::Create(scene, "clip");
    // Only the relative name is set. The full file name expected below is worked out from it and
    // the folder of the written file.
    video->RelPath.Set(ZevString("clip.avi"));
    ZevUserNotification* notification = manager->GetUserNotification();
    // The manager may have no notification object. The count before the write is kept so that only
    // entries added by this write satisfy the check at the end.
    const int before = notification ? notification->GetEntryCount() : 0;
    ASSERT_EQ(WriteFile(scene, "relative.zev"), "");

    auto objects = OpenObjects("relative.zev");
    ASSERT_TRUE(objects);
    ASSERT_TRUE(EnterRecord(*objects, "Video", "Video::clip"));
    EXPECT_STREQ(objects->FieldReadNamedString("Filename", ""), Path("clip.avi").c_str());
    // No such file: the record is complete, without content.
    EXPECT_EQ(objects->FieldGetInstanceCount("Content"), 0);
    EXPECT_EQ(objects->FieldGetInstanceCount("RelativeFilename"), 1);
    Zev6LeaveField(*objects);
    if (notification) {
        EXPECT_GT(notification->GetEntryCount(), before);
    }
}

TEST_F(Zev6ShadingMediaTest, AThumbnailImageIsOneIntPerByteAndSizeZeroWritesNothing)
{
    ZevDocument* document = ZevDocument::Create(manager, "pictures");
    ZevThumbnail* thumbnail = ZevThumbnail::Create(document, "small");
    thumbnail->SetFormat(ZevThumbnail::eRGB_24);
    thumbnail->SetImageSize(ZevThumbnail::e64x64);
    // 64 by 64 pixels at 3 bytes each is 12288 bytes, or 0x3000; the buffer below must have that
    // size because SetImageData gets a pointer without a length.
    ASSERT_EQ(thumbnail->GetImageByteCount(), 0x3000);
    std::vector<uint8_t> image(0x3000);
    // The pattern wraps at 256: byte 36 is 252 and byte 37 is 259 - 256 = 3. Values above 127
    // occur too, so a byte written as a signed number would come back negative and fail.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(thumbnail->SetImageData(image.data()));
    // This thumbnail never gets a size or an image, so it must leave no record; the count of 1
    // below is for "small" alone.
    ZevThumbnail::Create(document, "unset");
    ASSERT_EQ(WriteFile(document, "thumbnails.zev"), "");

    auto objects = OpenObjects("thumbnails.zev");
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->FieldGetInstanceCount("Thumbnail"), 1);
    ASSERT_TRUE(EnterRecord(*objects, "Thumbnail", "Thumbnail::small"));
    EXPECT_EQ(objects->FieldReadNamedInt("Size", 0), 64);
    // The default is -1 because 0 is the expected value; a missing field would otherwise pass.
    EXPECT_EQ(objects->FieldReadNamedInt("ImageEncoding", -1), 0);
    const std::vector<int> values = Zev6IntValuesOf(*objects, "ImageData");
    ASSERT_EQ(values.size(), 12288u);
    // The assertion stops at the first wrong byte and prints its index, instead of reporting
    // thousands of them.
    for (size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(values[i], image[i]) << i;
    Zev6LeaveField(*objects);
    document->Destroy();
}

TEST_F(Zev6ShadingMediaTest, ABindingTableGetsItsRelativeUrlAndEmbedsItsDescriptionFile)
{
    Zev6WriteBytes(scratch / "shaders" / "desc.xml", "<shader/>");
    settings->SetBoolProp("Export|AdvOptGrp|Zev|EMBEDDED", true);
    ZevBindingTable* table = ZevBindingTable::Create(scene, "bindings");
    // Only the absolute URL is set; the relative one is left for the write to fill in.
    table->DescAbsoluteURL.Set(ZevString(Path("shaders/desc.xml").c_str()));
    ASSERT_EQ(WriteFile(scene, "bindings.zev"), "");
    // The write changes the table itself and not only the file: "shaders/desc.xml" is the absolute
    // path seen from the folder of the written file, and it stays on the object afterwards.
    EXPECT_STREQ(table->DescRelativeURL.Get().Buffer(), "shaders/desc.xml");

    auto objects = OpenObjects("bindings.zev");
    ASSERT_TRUE(objects);
    ASSERT_TRUE(EnterRecord(*objects, "BindingTable", "BindingTable::bindings"));
    // The second Version comes with the embedded file; a table whose file is skipped has just one.
    EXPECT_EQ(objects->FieldGetInstanceCount("Version"), 2);
    ASSERT_TRUE(Zev6EnterField(*objects, "File"));
    EXPECT_STREQ(objects->FieldReadNamedString("Filename", ""), Path("shaders/desc.xml").c_str());
    EXPECT_STREQ(objects->FieldReadNamedString("RelativeFilename", ""), "shaders/desc.xml");
    EXPECT_EQ(objects->FieldGetInstanceCount("Content"), 1);
    Zev6LeaveField(*objects);
    // The first call leaves the File block and this one leaves the table's record, in the reverse
    // order of entering.
    Zev6LeaveField(*objects);
}

TEST_F(Zev6ShadingMediaTest, SkippedUrlPropertiesAreNotEmbedded)
{
    // The file exists and embedding is on, so the skip list is the only thing that can keep it
    // out.
    Zev6WriteBytes(scratch / "desc.xml", "<shader/>");
    settings->SetBoolProp("Export|AdvOptGrp|Zev|EMBEDDED", true);
    ZevProperty skipped = settings->GetProperty("Export|AdvOptGrp|Zev|Embedded_Skipped_Properties");
    ASSERT_TRUE(skipped.IsValid());
    ZevProperty entry = ZevProperty::Create(skipped, Type(ZevBuiltInDataType::KString), "one", "", false);
    // The entry's value names the property to skip; its own name, "one", plays no part in the
    // match.
    entry.Set(ZevString("DescAbsoluteURL"));
    ZevBindingTable* table = ZevBindingTable::Create(scene, "bindings");
    table->DescAbsoluteURL.Set(ZevString(Path("desc.xml").c_str()));
    ASSERT_EQ(WriteFile(scene, "skipped.zev"), "");

    auto objects = OpenObjects("skipped.zev");
    ASSERT_TRUE(objects);
    ASSERT_TRUE(EnterRecord(*objects, "BindingTable", "BindingTable::bindings"));
    EXPECT_EQ(objects->FieldGetInstanceCount("Version"), 1);
    EXPECT_EQ(objects->FieldGetInstanceCount("File"), 0);
    Zev6LeaveField(*objects);
}

TEST_F(Zev6ShadingMediaTest, SettingsAndSceneInformationRecordsAndOnlySavableCaches)
{
    // A cache used by nothing but the scene is kept out of the file before
    // the write; one a deformer uses is written.
    ZevCache* kept = ZevCache::Create(scene, "kept");
    // Being used by a deformer is what earns this cache its record.
    ZevVertexCacheDeformer::Create(scene, "reader")->SetCache(kept);
    ZevCache* dropped = ZevCache::Create(scene, "dropped");
    // With the savable flag cleared the cache gets no record, so the count below is 1 although the
    // scene was given two.
    dropped->SetObjectFlags(ZevObject::eZevObjectSavable, false);
    ZevDocumentInfo* info = ZevDocumentInfo::Create(manager, "info");
    info->mTitle = "A title";
    scene->SetDocumentInfo(info);
    ASSERT_EQ(WriteFile(scene, "settings.zev"), "");

    auto objects = OpenObjects("settings.zev");
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->FieldGetInstanceCount("Cache"), 1);
    EXPECT_TRUE(EnterRecord(*objects, "Cache", "Cache::kept"));
    Zev6LeaveField(*objects);
    // Goes back to the start of "Objects" so that the next lookup does not depend on whether
    // GlobalSettings comes before or after the caches.
    objects->FieldReadRewind();
    ASSERT_TRUE(Zev6EnterField(*objects, "GlobalSettings"));
    EXPECT_EQ(objects->FieldReadNamedInt("Version", 0), 1000);
    Zev6LeaveField(*objects);
    objects->FieldReadRewind();
    ASSERT_TRUE(Zev6EnterField(*objects, "SceneInfo"));
    ASSERT_TRUE(Zev6EnterField(*objects, "MetaData"));
    EXPECT_STREQ(objects->FieldReadNamedString("Title", ""), "A title");
    Zev6LeaveField(*objects);
    Zev6LeaveField(*objects);

    // The Summary carries the record too.
    auto summary = OpenWritten("settings.zev", false);
    ASSERT_TRUE(summary);
    // The Summary is in an extra section and not in the main one, so that section has to be opened
    // before its field can be entered. A second field file is used, leaving the first in its
    // "Objects" block.
    ASSERT_TRUE(summary->OpenExtraSection(0));
    ASSERT_TRUE(Zev6EnterField(*summary, "Summary"));
    ASSERT_TRUE(Zev6EnterField(*summary, "SceneInfo"));
    ASSERT_TRUE(Zev6EnterField(*summary, "MetaData"));
    EXPECT_STREQ(summary->FieldReadNamedString("Title", ""), "A title");
}

TEST_F(Zev6ShadingMediaTest, SubDocumentsGetRecordsAndTheirMaterialsAreWrittenFlattened)
{
    ZevDocument* library = ZevDocument::Create(scene, "Lib");
    ZevSurfaceLambert::Create(library, "Red");
    ASSERT_EQ(WriteFile(scene, "documents.zev"), "");

    auto objects = OpenObjects("documents.zev");
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->FieldGetInstanceCount("Document"), 1);
    ASSERT_TRUE(EnterRecord(*objects, "Document", "Document::Lib"));
    EXPECT_EQ(objects->FieldReadNamedInt("Version", 0), 100);
    // Needed before the next lookup: it rewinds and searches the current block, which would
    // otherwise still be the inside of the Document record.
    Zev6LeaveField(*objects);
    // The material's record lies directly in "Objects" beside that of its document, not nested
    // within it; only the "Lib" in its name tells where it belongs.
    EXPECT_TRUE(EnterRecord(*objects, "Material", "Material::Lib::Red"));
}
