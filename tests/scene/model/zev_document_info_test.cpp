/*
 * Checks the image block of a thumbnail and the document info that links to one. The bytes an
 * image needs are worked out from format and size whenever asked, whereas the block is allocated
 * when the size is set, so the two can differ after a later format change. Writing and copying
 * have to respect the real block. The last test covers which fields of the info Clear empties and
 * which it leaves.
 */
#include "node_test_world.h"

#include "scene/model/zev_document_info.h"

#include <cstring>
#include <vector>

namespace {

using DocumentInfoTest = NodeTest;

TEST_F(DocumentInfoTest, NewThumbnailHoldsNoImage)
{
    ZevThumbnail* thumbnail = Make<ZevThumbnail>("t");
    EXPECT_EQ(thumbnail->GetFormat(), 0u);
    EXPECT_EQ(thumbnail->GetImageSize(), 0);
    EXPECT_EQ(thumbnail->GetImageByteCount(), 0);
    EXPECT_EQ(thumbnail->GetImageData(), nullptr);
    const uint8_t byte = 1;
    // With no size set there is no block to write to, so the data is refused.
    EXPECT_FALSE(thumbnail->SetImageData(&byte));
    EXPECT_EQ(thumbnail->CustomHeight.Get(), 100);
}

TEST_F(DocumentInfoTest, ByteCountsFollowFormatAndSize)
{
    // Format 0 takes 3 bytes a pixel and format 1 takes 4, so 128 x 128 x 3 is 49152 and 64 x 64 x
    // 4 is 16384. Size -1 uses the custom sides: 10 x 20 x 4 is 800. Size 32, a side of zero or a
    // negative side give 0, and so does 40000 x 40000, whose 6400000000 bytes do not fit in 32
    // bits.
    struct Case {
        uint32_t format;
        int32_t size;
        int height, width;
        int64_t bytes;
    };
    const Case cases[] = {{1, 64, 0, 0, 16384}, {0, 128, 0, 0, 49152}, {1, -1, 10, 20, 800},    {0, 32, 0, 0, 0},
                          {1, -1, 0, 20, 0},    {1, -1, -3, 20, 0},    {1, -1, 40000, 40000, 0}};
    for (const Case& c : cases) {
        ZevThumbnail* thumbnail = Make<ZevThumbnail>("t");
        // Sides and format go in before the size, because setting the size allocates the block
        // from them.
        thumbnail->CustomHeight.Set(c.height);
        thumbnail->CustomWidth.Set(c.width);
        thumbnail->SetFormat(c.format);
        thumbnail->SetImageSize(c.size);
        EXPECT_EQ(thumbnail->GetImageByteCount(), c.bytes) << c.size << " " << c.height << "x" << c.width;
        EXPECT_EQ(thumbnail->GetAllocatedByteCount(), c.bytes);
        EXPECT_EQ(thumbnail->GetImageData() != nullptr, c.bytes > 0);
    }
}

TEST_F(DocumentInfoTest, AnUnsupportedSizeFreesTheImage)
{
    ZevThumbnail* thumbnail = Make<ZevThumbnail>("t");
    thumbnail->SetImageSize(64);
    ASSERT_NE(thumbnail->GetImageData(), nullptr);
    // An unsupported size is not ignored: it sets the size to 0 and releases the block held for
    // 64.
    thumbnail->SetImageSize(32);
    EXPECT_EQ(thumbnail->GetImageSize(), 0);
    EXPECT_EQ(thumbnail->GetImageData(), nullptr);
    // A format that is not known reads back as 0.
    thumbnail->SetFormat(7);
    EXPECT_EQ(thumbnail->GetFormat(), 0u);
}

TEST_F(DocumentInfoTest, AFormatChangeAfterSizingNeverCopiesPastTheBlock)
{
    ZevThumbnail* thumbnail = Make<ZevThumbnail>("t");
    thumbnail->SetImageSize(64); // RGB: 12288 bytes
    thumbnail->SetFormat(1); // would ask for 16384
    EXPECT_EQ(thumbnail->GetImageByteCount(), 16384);
    EXPECT_EQ(thumbnail->GetAllocatedByteCount(), 12288);
    const std::vector<uint8_t> pixels(16384, 7);
    // The write is measured against the 12288 bytes really held. Going by the 16384 now needed
    // would run past the end of the block.
    EXPECT_FALSE(thumbnail->SetImageData(pixels.data()));

    // A copy sized from its own properties never reads past the source.
    ZevThumbnail* source = Make<ZevThumbnail>("source");
    source->SetImageSize(-1); // 100 x 100 RGB
    ASSERT_TRUE(source->SetImageData(std::vector<uint8_t>(30000, 9).data()));
    // The source still holds 30000 bytes, but its format now asks for 100 x 100 x 4, that is
    // 40000.
    source->SetFormat(1);
    ZevThumbnail* copy = Make<ZevThumbnail>("copy");
    copy->Copy(*source);
    EXPECT_EQ(copy->GetFormat(), 1u);
    ASSERT_EQ(copy->GetAllocatedByteCount(), 40000);
    // Byte 29999 is the last one the source has. From 30000 on the copy holds zeros.
    EXPECT_EQ(copy->GetImageData()[29999], 9);
    EXPECT_EQ(copy->GetImageData()[30000], 0);
}

TEST_F(DocumentInfoTest, CopyTakesImageAndPixels)
{
    ZevThumbnail* source = Make<ZevThumbnail>("source");
    source->SetFormat(1);
    source->SetImageSize(64);
    std::vector<uint8_t> pixels(16384);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(source->SetImageData(pixels.data()));
    ZevThumbnail* copy = Make<ZevThumbnail>("copy");
    copy->Copy(*source);
    ASSERT_EQ(copy->GetImageByteCount(), 16384);
    // The copy needs a block of its own, or a later change to one thumbnail would show in the
    // other.
    EXPECT_NE(copy->GetImageData(), source->GetImageData());
    EXPECT_EQ(std::memcmp(copy->GetImageData(), pixels.data(), pixels.size()), 0);
}

TEST_F(DocumentInfoTest, SceneThumbnailLinkAndClear)
{
    ZevDocumentInfo* info = Make<ZevDocumentInfo>("info");
    ZevThumbnail* thumbnail = Make<ZevThumbnail>("t");
    info->SetSceneThumbnail(thumbnail);
    EXPECT_EQ(info->GetSceneThumbnail(), thumbnail);
    // The thumbnail link and the embedded URL are marked as not to be saved, while the document
    // URL is an ordinary saved property.
    EXPECT_TRUE(info->SceneThumbnail.GetFlag(ZevPropertyFlags::kNotSavable));
    EXPECT_TRUE(info->DocumentEmbeddedUrl.GetFlag(ZevPropertyFlags::kNotSavable));
    EXPECT_FALSE(info->DocumentUrl.GetFlag(ZevPropertyFlags::kNotSavable));

    info->mTitle = "title";
    info->mComment = "comment";
    info->DocumentUrl.Set(ZevString("a.zev"));
    info->SrcDocumentUrl.Set(ZevString("b.zev"));
    info->Original_ApplicationName.Set(ZevString("maker"));
    info->LastSaved_ApplicationVersion.Set(ZevString("2"));
    info->DocumentEmbeddedUrl.Set(ZevString("media"));
    info->Original_DateTime_GMT.Set(ZevDateTime(1, 2, 2020, 3, 4, 5, 6));
    // The name is a path: ApplicationName is found below its parent property Original, with a bar
    // between the levels.
    ASSERT_TRUE(info->FindPropertyHierarchical("Original|ApplicationName").IsValid());

    ZevDocumentInfo* copy = Make<ZevDocumentInfo>("copy");
    copy->Copy(*info);
    EXPECT_STREQ(copy->mComment.Buffer(), "comment");
    EXPECT_STREQ(copy->Original_ApplicationName.Get().Buffer(), "maker");

    info->Clear();
    EXPECT_EQ(info->GetSceneThumbnail(), nullptr);
    EXPECT_TRUE(info->mTitle.IsEmpty());
    EXPECT_TRUE(info->mComment.IsEmpty());
    // Clear keeps the document and source URLs, though it empties the embedded one along with
    // title, comment, application data and dates.
    EXPECT_STREQ(info->DocumentUrl.Get().Buffer(), "a.zev");
    EXPECT_STREQ(info->SrcDocumentUrl.Get().Buffer(), "b.zev");
    EXPECT_TRUE(info->Original_ApplicationName.Get().IsEmpty());
    EXPECT_TRUE(info->LastSaved_ApplicationVersion.Get().IsEmpty());
    EXPECT_TRUE(info->DocumentEmbeddedUrl.Get().IsEmpty());
    EXPECT_TRUE(info->Original_DateTime_GMT.Get() == ZevDateTime());

    // Connected past the setter, which takes thumbnails. The getter checks the type of what it
    // finds, so a node gives null and not a wrongly cast pointer.
    info->SceneThumbnail.ConnectSrcObject(Make<ZevNode>("not a thumbnail"));
    EXPECT_EQ(info->GetSceneThumbnail(), nullptr);
}

} // namespace
