// The scene information the ZEV 6 reader writes: its SceneInfo and
// Thumbnail fields read back by its own readers, and the Summary it
// appends to a file opened for update carrying the main section's record.

#include "tests/scene/formats/zev6/zev6_test_support.h"
#include "tests/scene/geometry/memory_stream.h"

#include "scene/model/zev_document_info.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

// Fixture for the scene information in its three places: a field written and read directly, the
// record in the main section, and the appended Summary. The reader class does the writing as well
// as the reading here, depending on the file it is attached to.
class Zev6ReaderSceneInfoTest : public Zev6Test {
protected:
    // The object is made on the manager rather than in the scene, so a test either destroys it
    // itself or hands it to the scene.
    ZevDocumentInfo* MakeInfo(const char* title, bool withThumbnail)
    {
        ZevDocumentInfo* info = ZevDocumentInfo::Create(manager, "info");
        info->mTitle = title;
        // A comma and quotation marks inside the text check that it survives the ASCII form, where
        // strings stand among other text.
        info->mAuthor = "someone, with \"quotes\"";
        info->mComment = "a comment";
        if (withThumbnail) {
            ZevThumbnail* thumbnail = ZevThumbnail::Create(manager, "thumb");
            // Has to come before the loop, which takes its length from the image size; a thumbnail
            // without a size counts as empty.
            thumbnail->SetImageSize(ZevThumbnail::e64x64);
            // The cast keeps the low eight bits, so byte 20 is 260 - 256 = 4. As 13 is odd, any
            // 256 bytes in a row are all different, and a shifted or cut image cannot compare
            // equal by chance.
            for (int64_t i = 0; i < thumbnail->GetImageByteCount(); ++i)
                thumbnail->GetImageData()[i] = static_cast<uint8_t>(i * 13);
            info->SetSceneThumbnail(thumbnail);
        }
        return info;
    }

    static void ExpectSameInfo(const ZevDocumentInfo& expected, const ZevDocumentInfo& actual)
    {
        EXPECT_STREQ(actual.mTitle.Buffer(), expected.mTitle.Buffer());
        EXPECT_STREQ(actual.mAuthor.Buffer(), expected.mAuthor.Buffer());
        EXPECT_STREQ(actual.mComment.Buffer(), expected.mComment.Buffer());
        const ZevThumbnail* a = expected.GetSceneThumbnail();
        const ZevThumbnail* b = actual.GetSceneThumbnail();
        // Both must have a thumbnail or both must lack one. After this, testing one pointer is
        // enough for the two.
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (!a)
            return;
        // Must stop the helper on a mismatch, since memcmp below reads this many bytes from both
        // images.
        ASSERT_EQ(a->GetImageByteCount(), b->GetImageByteCount());
        EXPECT_EQ(std::memcmp(a->GetImageData(), b->GetImageData(), static_cast<size_t>(a->GetImageByteCount())), 0);
    }
};

TEST_F(Zev6ReaderSceneInfoTest, WrittenFieldsReadBackWithAndWithoutThumbnail)
{
    for (bool binary : {true, false}) {
        for (bool withThumbnail : {true, false}) {
            // The label is two digits, binary first: "10" stands for the binary form without a
            // thumbnail.
            SCOPED_TRACE(std::to_string(binary) + std::to_string(withThumbnail));
            ZevDocumentInfo* info = MakeInfo("Fields", withThumbnail);
            {
                ZevStreamFieldFile file(false, &writeStatus);
                ASSERT_TRUE(CreateFieldFile(file, "fields.zev", binary));
                Zev6FileReader writer(*manager, nullptr, 0, readStatus);
                writer.AttachFieldFile(&file);
                EXPECT_TRUE(writer.WriteSceneInfo(info));
                // Null is accepted as nothing to write. The count of one "SceneInfo" checked after
                // reopening shows that this call added no second field.
                EXPECT_TRUE(writer.WriteSceneInfo(nullptr));
                file.CloseSection();
                ASSERT_TRUE(file.Close());
            }
            auto file = OpenWritten("fields.zev");
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->FieldGetInstanceCount("SceneInfo"), 1);
            Zev6FileReader reader(*manager, nullptr, 0, readStatus);
            reader.AttachFieldFile(file.get());
            ZevDocumentInfo* back = reader.ReadSceneInfoSection();
            ASSERT_NE(back, nullptr);
            ExpectSameInfo(*info, *back);
            // The information read back belongs to the caller, so both objects are destroyed in
            // every round.
            back->Destroy();
            info->Destroy();
        }
    }
}

TEST_F(Zev6ReaderSceneInfoTest, AThumbnailWithoutImageSizeWritesNothing)
{
    ZevThumbnail* empty = ZevThumbnail::Create(manager, "empty");
    {
        ZevStreamFieldFile file(false, &writeStatus);
        ASSERT_TRUE(CreateFieldFile(file, "empty.zev", false));
        Zev6FileReader writer(*manager, nullptr, 0, readStatus);
        writer.AttachFieldFile(&file);
        // Success here means that there was nothing to do, for a thumbnail without size and for
        // null alike; the count of zero below proves that no empty field was left behind.
        EXPECT_TRUE(writer.WriteThumbnail(empty));
        EXPECT_TRUE(writer.WriteThumbnail(nullptr));
        file.CloseSection();
        ASSERT_TRUE(file.Close());
    }
    auto file = OpenWritten("empty.zev");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->FieldGetInstanceCount("Thumbnail"), 0);
}

// Runs in four steps: write a file without a Summary, open its bytes for update so that the reader
// appends one, save the result, and read the Summary from the saved file. The information must be
// the same after the update and at the end.
TEST_F(Zev6ReaderSceneInfoTest, TheAppendedSummaryCarriesTheMainSectionsSceneInformation)
{
    // A binary file without Summary whose objects hold the scene
    // information record the writer writes.
    scene->SetDocumentInfo(MakeInfo("Main section", true));
    {
        Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
        writer.SetFileFormat(1);
        ASSERT_TRUE(writer.FileCreate(Path("plain.zev").c_str()));
        ZevStreamFieldFile& file = *writer.GetFieldFile();
        // The "Objects" block is written by hand, so the scene information is the only record in
        // it.
        file.FieldWriteBegin("Objects");
        file.FieldWriteBlockBegin();
        writer.WriteSceneInfo(scene->GetDocumentInfo());
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.CloseSection();
        ASSERT_TRUE(Zev6ClosePieces(writer));
    }
    // The update works on the file's bytes in memory, and the result is saved under another name
    // below.
    GeometryMemoryStream stream = GeometryMemoryStream::ForUpdate(test_support::ReadFileBytes(Path("plain.zev")));
    {
        ZevStreamFieldFile file(false, &readStatus);
        ASSERT_TRUE(file.OpenStreamReadWrite(&stream, nullptr, nullptr, false, false));
        Zev6FileReader reader(*manager, nullptr, 0, readStatus);
        reader.SetIOSettings(settings);
        // One call has two effects on a file opened for update: it collects the scene information
        // from the main section and appends the Summary made from it.
        ASSERT_TRUE(reader.GetReadOptions(&file, true));
        ASSERT_NE(reader.GetSceneInfo(), nullptr);
        ExpectSameInfo(*scene->GetDocumentInfo(), *reader.GetSceneInfo());
        file.Close();
    }
    {
        // The scope closes the output, and so flushes it, before the file is opened again. Binary
        // mode keeps line end bytes from being changed.
        std::ofstream out(Path("appended.zev"), std::ios::binary);
        out << stream.Bytes();
    }
    auto file = OpenWritten("appended.zev", false);
    ASSERT_NE(file, nullptr);
    ASSERT_GE(file->GetExtraSectionCount(), 1);
    // A new reader starts without scene information, so what it returns after ReadSummary cannot
    // be left over from the main section read above.
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(file.get());
    ASSERT_TRUE(reader.ReadSummary());
    ASSERT_NE(reader.GetSceneInfo(), nullptr);
    ExpectSameInfo(*scene->GetDocumentInfo(), *reader.GetSceneInfo());
}

} // namespace
