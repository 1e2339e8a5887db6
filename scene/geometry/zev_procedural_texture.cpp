/*
 * Adds one blob property to the base texture and empties it on construction and on reset. Access
 * is guarded by a validity check, so while the property is invalid a write does nothing and a read
 * yields an empty blob.
 */
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_class_property.h"

void ZevProceduralTexture::ConstructProperties(bool forceSet)
{
    ZevTexture::ConstructProperties(forceSet);
    BlobProp = ZevInitClassProperty(*this, ZevBuiltInDataType::Blob, "BlobProp", forceSet, ZevBlob());
}

void ZevProceduralTexture::Construct(const ZevObject* cloneSource)
{
    ZevTexture::Construct(cloneSource);
    EmptyBlob();
}

void ZevProceduralTexture::Reset()
{
    ZevTexture::Reset();
    EmptyBlob();
}

void ZevProceduralTexture::EmptyBlob()
{
    if (BlobProp.IsValid())
        BlobProp.Set(ZevBlob());
}

void ZevProceduralTexture::SetBlob(const ZevBlob& blob)
{
    if (BlobProp.IsValid())
        BlobProp.Set(blob);
}

ZevBlob ZevProceduralTexture::GetBlob() const { return BlobProp.IsValid() ? BlobProp.Get() : ZevBlob(); }

ZevObject& ZevProceduralTexture::Copy(const ZevObject& other)
{
    if (CanCopyFrom(other))
        ZevTexture::Copy(other);
    return *this;
}

bool ZevProceduralTexture::operator==(const ZevProceduralTexture& other) const
{
    // An invalid property compares equal to an empty blob, because GetBlob returns the same value
    // for both.
    return ZevTexture::operator==(other) && GetBlob() == other.GetBlob();
}
