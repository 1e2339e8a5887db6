/*
 * Fills, copies, clears and tears down a document's descriptive record, and manages the pixel
 * block of its preview picture. The record keeps part of its content in properties and six texts
 * in plain members, so clearing handles both kinds. The picture's block is sized from format and
 * size code together, so the format is set first, then the size, then the data. The byte count
 * recorded with the block limits what is copied in or out.
 */
#include "scene/model/zev_document_info.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_class_property.h"

#include <cstring>
#include <limits>

namespace {

using Type = ZevBuiltInDataType;
constexpr uint32_t kNotSavable = ZevPropertyFlags::kNotSavable;

} // namespace

// ---- document info

void ZevDocumentInfo::ConstructProperties(bool force)
{
    ZevObject::ConstructProperties(force);
    const ZevString empty;
    const ZevDateTime zero;
    DocumentUrl = ZevInitClassProperty(*this, Type::Url, "DocumentUrl", force, empty);
    SrcDocumentUrl = ZevInitClassProperty(*this, Type::Url, "SrcDocumentUrl", force, empty);
    // The compound has to exist before its fields, since each of them is created with it as
    // parent.
    Original = ZevInitClassCompound(*this, "Original", force);
    Original_ApplicationVendor = ZevInitClassProperty(Original, Type::KString, "ApplicationVendor", force, empty);
    Original_ApplicationName = ZevInitClassProperty(Original, Type::KString, "ApplicationName", force, empty);
    Original_ApplicationVersion = ZevInitClassProperty(Original, Type::KString, "ApplicationVersion", force, empty);
    Original_DateTime_GMT = ZevInitClassProperty(Original, Type::DateTime, "DateTime_GMT", force, zero);
    Original_FileName = ZevInitClassProperty(Original, Type::KString, "FileName", force, empty);
    LastSaved = ZevInitClassCompound(*this, "LastSaved", force);
    LastSaved_ApplicationVendor = ZevInitClassProperty(LastSaved, Type::KString, "ApplicationVendor", force, empty);
    LastSaved_ApplicationName = ZevInitClassProperty(LastSaved, Type::KString, "ApplicationName", force, empty);
    LastSaved_ApplicationVersion = ZevInitClassProperty(LastSaved, Type::KString, "ApplicationVersion", force, empty);
    LastSaved_DateTime_GMT = ZevInitClassProperty(LastSaved, Type::DateTime, "DateTime_GMT", force, zero);
    DocumentEmbeddedUrl = ZevInitClassProperty(*this, Type::Url, "DocumentEmbeddedUrl", force, empty, kNotSavable);
    SceneThumbnail = ZevInitClassReferenceProperty(*this, "SceneThumbnail", force, kNotSavable);
}

ZevObject& ZevDocumentInfo::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    // The six texts are plain members, not properties, so they are copied one by one; a new text
    // member has to be added here and in Clear.
    const ZevDocumentInfo& source = static_cast<const ZevDocumentInfo&>(other);
    mTitle = source.mTitle;
    mSubject = source.mSubject;
    mAuthor = source.mAuthor;
    mKeywords = source.mKeywords;
    mRevision = source.mRevision;
    mComment = source.mComment;
    return *this;
}

void ZevDocumentInfo::Destruct(bool recursive)
{
    // Clearing writes to the properties, so it has to run before the base class tears the object
    // down.
    Clear();
    ZevObject::Destruct(recursive);
}

ZevThumbnail* ZevDocumentInfo::GetSceneThumbnail() const
{
    return static_cast<ZevThumbnail*>(ZevGetReferencedObject(SceneThumbnail, ZevThumbnail::ClassId));
}

void ZevDocumentInfo::SetSceneThumbnail(ZevThumbnail* thumbnail) { ZevSetReferencedObject(SceneThumbnail, thumbnail); }

void ZevDocumentInfo::Clear()
{
    for (ZevString* text : {&mTitle, &mSubject, &mAuthor, &mKeywords, &mRevision, &mComment})
        *text = "";
    SetSceneThumbnail(nullptr);
    const ZevString empty;
    for (ZevTypedProperty<ZevString>* text :
         {&Original_ApplicationName, &Original_ApplicationVendor, &Original_ApplicationVersion, &Original_FileName,
          &LastSaved_ApplicationName, &LastSaved_ApplicationVendor, &LastSaved_ApplicationVersion,
          &DocumentEmbeddedUrl})
        text->Set(empty);
    Original_DateTime_GMT.Set(ZevDateTime());
    LastSaved_DateTime_GMT.Set(ZevDateTime());
}

// ---- thumbnail

ZevThumbnail::~ZevThumbnail() { FreeImage(); }

void ZevThumbnail::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    FreeImage();
    mFormat = eRGB_24;
    mSizeCode = eNotSet;
    mCustomHeight = 0;
    mCustomWidth = 0;
}

void ZevThumbnail::ConstructProperties(bool force)
{
    ZevObject::ConstructProperties(force);
    CustomHeight = ZevInitClassProperty(*this, Type::Integer, "CustomHeight", force, 100);
    CustomWidth = ZevInitClassProperty(*this, Type::Integer, "CustomWidth", force, 100);
}

void ZevThumbnail::Destruct(bool recursive)
{
    FreeImage();
    ZevObject::Destruct(recursive);
}

// Resets pointer and count together, so a second call, as from Destruct and then the destructor,
// does nothing. The size code stays as it was; SetImageSize resets it itself.
void ZevThumbnail::FreeImage()
{
    if (mImage)
        ZevFree(mImage);
    mImage = nullptr;
    mAllocatedBytes = 0;
}

void ZevThumbnail::SetFormat(uint32_t format)
{
    if (format == eRGB_24 || format == eRGBA_32)
        mFormat = format;
}

// Computed from the current format, so it can differ from the block held: a 64 square gives 12288
// bytes as RGB and 16384 once the format is switched to RGBA. SetImageData refuses on that
// difference. Custom sizes use the dimensions stored by SetImageSize, not the live properties.
int64_t ZevThumbnail::GetImageByteCount() const
{
    const int64_t pixelBytes = mFormat == eRGBA_32 ? 4 : 3;
    switch (mSizeCode) {
    case e64x64:
        return 64 * 64 * pixelBytes;
    case e128x128:
        return 128 * 128 * pixelBytes;
    case eCustomSize:
        return int64_t(mCustomHeight) * int64_t(mCustomWidth) * pixelBytes;
    default:
        return 0;
    }
}

void ZevThumbnail::SetImageSize(int32_t sizeCode)
{
    FreeImage();
    // Reset first, so that each early return below leaves neither a size nor an image.
    mSizeCode = eNotSet;
    if (sizeCode != e64x64 && sizeCode != e128x128 && sizeCode != eCustomSize)
        return;
    if (sizeCode == eCustomSize) {
        const int height = CustomHeight.Get();
        const int width = CustomWidth.Get();
        // A custom size must describe a real picture whose byte count fits
        // 32 bits; anything else leaves no image.
        const int64_t largest = int64_t(height) * int64_t(width) * 4;
        // The limit assumes 4 bytes a pixel whatever the format: 23170 by 23170 gives 2147395600
        // and passes, 23171 by 23171 gives 2147580964 and is refused.
        if (height <= 0 || width <= 0 || largest > std::numeric_limits<int32_t>::max())
            return;
        // Kept apart from the properties, so that later property edits do not change the byte
        // count of a block already made.
        mCustomHeight = height;
        mCustomWidth = width;
    }
    mSizeCode = sizeCode;
    const int64_t bytes = GetImageByteCount();
    if (bytes > 0) {
        mImage = static_cast<uint8_t*>(ZevMalloc(static_cast<size_t>(bytes)));
        mAllocatedBytes = mImage ? bytes : 0;
    }
}

bool ZevThumbnail::SetImageData(const uint8_t* data)
{
    // The format may have changed after sizing: never copy more or less
    // than the block holds.
    if (!mImage || !data || GetImageByteCount() != mAllocatedBytes)
        return false;
    std::memcpy(mImage, data, static_cast<size_t>(mAllocatedBytes));
    return true;
}

ZevObject& ZevThumbnail::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    const ZevThumbnail& source = static_cast<const ZevThumbnail&>(other);
    // Format before size, as the block is made from both. For a custom size the dimensions are
    // read from this object's own properties as they stand after the base copy.
    SetFormat(source.mFormat);
    SetImageSize(source.mSizeCode);
    if (mImage) {
        // Only as many bytes as both blocks hold; the rest stays zero.
        const int64_t available = source.GetAllocatedByteCount();
        // A source sized as a 64 square in RGB and then switched to RGBA holds 12288 bytes while
        // this block takes 16384, so the last 4096 stay zero.
        const int64_t count = available < mAllocatedBytes ? available : mAllocatedBytes;
        std::memset(mImage, 0, static_cast<size_t>(mAllocatedBytes));
        if (count > 0)
            std::memcpy(mImage, source.mImage, static_cast<size_t>(count));
    }
    return *this;
}
