#pragma once

// A document's descriptive record (origin, applications that wrote it,
// six free texts) and its preview picture.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"

#include <cstdint>

class ZevThumbnail;

class ZevDocumentInfo : public ZevRegisteredClass<ZevDocumentInfo, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;

    // The first source of "SceneThumbnail" when it is a thumbnail.
    ZevThumbnail* GetSceneThumbnail() const;
    // Null only clears the link.
    void SetSceneThumbnail(ZevThumbnail* thumbnail);
    // Empties the texts, the thumbnail link, the application fields and
    // dates and the embedded URL; the document URLs stay.
    void Clear();

    ZevTypedProperty<ZevString> DocumentUrl;
    ZevTypedProperty<ZevString> SrcDocumentUrl;
    ZevProperty Original;
    ZevTypedProperty<ZevString> Original_ApplicationVendor;
    ZevTypedProperty<ZevString> Original_ApplicationName;
    ZevTypedProperty<ZevString> Original_ApplicationVersion;
    ZevTypedProperty<ZevDateTime> Original_DateTime_GMT;
    ZevTypedProperty<ZevString> Original_FileName;
    ZevProperty LastSaved;
    ZevTypedProperty<ZevString> LastSaved_ApplicationVendor;
    ZevTypedProperty<ZevString> LastSaved_ApplicationName;
    ZevTypedProperty<ZevString> LastSaved_ApplicationVersion;
    ZevTypedProperty<ZevDateTime> LastSaved_DateTime_GMT;
    ZevTypedProperty<ZevString> DocumentEmbeddedUrl;
    ZevProperty SceneThumbnail;

    ZevString mTitle;
    ZevString mSubject;
    ZevString mAuthor;
    ZevString mKeywords;
    ZevString mRevision;
    ZevString mComment;
};

// A 64 or 128 pixel square, or custom-sized, RGB or RGBA picture in one
// block. Set the format, then the size, then the data.
class ZevThumbnail : public ZevRegisteredClass<ZevThumbnail, ZevObject> {
public:
    enum Format : uint32_t { eRGB_24 = 0, eRGBA_32 = 1 };
    enum Size : int32_t { eNotSet = 0, e64x64 = 64, e128x128 = 128, eCustomSize = -1 };

    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevThumbnail() override;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;

    // 0 or 1; anything else is ignored.
    void SetFormat(uint32_t format);
    uint32_t GetFormat() const { return mFormat; }
    // Frees the image and makes a new block for 64, 128 or -1 (custom: the
    // size properties, which must be positive and fit a 32-bit byte count);
    // any other code leaves no image.
    void SetImageSize(int32_t sizeCode);
    int32_t GetImageSize() const { return mSizeCode; }
    // From the current format and size code.
    int64_t GetImageByteCount() const;
    // Copies the block's size from the buffer; false without an image, or
    // when the format changed since the block was sized.
    bool SetImageData(const uint8_t* data);
    uint8_t* GetImageData() const { return mImage; }
    // The size of the block held (0 without an image).
    int64_t GetAllocatedByteCount() const { return mImage ? mAllocatedBytes : 0; }

    ZevTypedProperty<int> CustomHeight;
    ZevTypedProperty<int> CustomWidth;

private:
    void FreeImage();

    uint32_t mFormat = eRGB_24;
    int32_t mSizeCode = eNotSet;
    uint8_t* mImage = nullptr;
    int32_t mCustomHeight = 0;
    int32_t mCustomWidth = 0;
    int64_t mAllocatedBytes = 0;
};
