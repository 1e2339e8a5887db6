#include "scene/geometry/zev_texture.h"

#include "scene/model/zev_media_clip.h"

#include <cstring>

namespace {

// The first video source of the texture, when there is one.
ZevVideo* SourceVideo(const ZevFileTexture& texture) { return texture.GetSrcObject<ZevVideo>(0); }

} // namespace

bool ZevFileTexture::SetFileName(const char* name)
{
    if (!name || !*name)
        return false;
    mFileName = name;
    // Stored first, so the video's hand-back finds equal names and stops.
    ZevVideo* video = SourceVideo(*this);
    if (video && std::strcmp(video->GetFileName().Buffer(), name) != 0)
        video->SetFileName(name);
    return true;
}

bool ZevFileTexture::SetRelativeFileName(const char* name)
{
    if (!name || !*name)
        return false;
    mRelativeFileName = name;
    ZevVideo* video = SourceVideo(*this);
    if (video && std::strcmp(video->GetRelativeFileName().Buffer(), name) != 0)
        video->SetRelativeFileName(name);
    return true;
}
