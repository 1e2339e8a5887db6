#include "scene/geometry/zev_texture.h"

#include "scene/model/zev_media_clip.h"

#include <cstring>

namespace {

// Stores the name first, so that the video's hand-back finds equal names
// and stops; then gives the first video source the name when it differs.
bool StoreAndSync(ZevFileTexture& texture, ZevString& slot, const char* name,
                  ZevString (ZevMediaClip::*current)() const, bool (ZevMediaClip::*update)(const char*))
{
    if (!name || !*name)
        return false;
    slot = name;
    ZevVideo* video = texture.GetSrcObject<ZevVideo>(0);
    if (video && std::strcmp((video->*current)().Buffer(), name) != 0)
        (video->*update)(name);
    return true;
}

} // namespace

bool ZevFileTexture::SetFileName(const char* name)
{
    return StoreAndSync(*this, mFileName, name, &ZevMediaClip::GetFileName, &ZevMediaClip::SetFileName);
}

bool ZevFileTexture::SetRelativeFileName(const char* name)
{
    return StoreAndSync(*this, mRelativeFileName, name, &ZevMediaClip::GetRelativeFileName,
                        &ZevMediaClip::SetRelativeFileName);
}
