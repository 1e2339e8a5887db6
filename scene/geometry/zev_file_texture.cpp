/*
 * Keeps a texture's file names in step with the first video connected to it as a source, and sets
 * up, copies and compares the texture's state. Both name setters share one helper, which changes
 * the texture before it touches the video.
 */
#include "scene/geometry/zev_texture.h"

#include "scene/model/zev_class_property.h"
#include "scene/model/zev_media_clip.h"

#include <cstring>

namespace {

// Stores the name first, so that the video's hand-back finds equal names
// and stops; then gives the first video source the name when it differs.
bool StoreAndSync(ZevFileTexture& texture, ZevString& slot, const char* name,
                  ZevString (ZevMediaClip::*current)() const, bool (ZevMediaClip::*update)(const char*))
{
    // A null or empty name is refused before the slot changes, so these setters cannot clear a
    // stored name.
    if (!name || !*name)
        return false;
    slot = name;
    ZevVideo* video = texture.GetSrcObject<ZevVideo>(0);
    if (video && std::strcmp((video->*current)().Buffer(), name) != 0)
        (video->*update)(name);
    // True means the name was stored, whether or not there is a video and whatever its setter
    // returned.
    return true;
}

} // namespace

bool ZevFileTexture::SetFileName(const char* name)
{
    // The getter and setter passed here must belong to the same name as the slot, or the video
    // would be compared with or given the wrong one.
    return StoreAndSync(*this, mFileName, name, &ZevMediaClip::GetFileName, &ZevMediaClip::SetFileName);
}

bool ZevFileTexture::SetRelativeFileName(const char* name)
{
    return StoreAndSync(*this, mRelativeFileName, name, &ZevMediaClip::GetRelativeFileName,
                        &ZevMediaClip::SetRelativeFileName);
}

void ZevFileTexture::ConstructProperties(bool forceSet)
{
    ZevTexture::ConstructProperties(forceSet);
    ConstructTextureUse(forceSet);
    UseMaterial = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "UseMaterial", forceSet, false);
    UseMipMap = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "UseMipMap", forceSet, false);
}

void ZevFileTexture::Construct(const ZevObject* cloneSource)
{
    ZevTexture::Construct(cloneSource);
    ZevTexture::Reset();
}

void ZevFileTexture::Reset() { ZevTexture::Reset(); }

ZevObject& ZevFileTexture::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevTexture::Copy(other);
    // The cast relies on CanCopyFrom having accepted the object.
    const ZevFileTexture& source = static_cast<const ZevFileTexture&>(other);
    // The names are assigned directly, not through the setters, so copying does not rename a video
    // connected to this texture.
    mFileName = source.mFileName;
    mRelativeFileName = source.mRelativeFileName;
    mMediaName = source.mMediaName;
    return *this;
}

bool ZevFileTexture::operator==(const ZevFileTexture& other) const
{
    return ZevTexture::operator==(other) && UseMaterial.Get() == other.UseMaterial.Get() &&
        mFileName == other.mFileName && mMediaName == other.mMediaName;
}
