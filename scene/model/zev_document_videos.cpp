// Before writing, the media that members name by file become video objects
// the writers store once and the members point at.

#include "scene/core/zev_path.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"

namespace {

// Each visitor asks this before making a video, so a second run adds no duplicates.
bool HasVideoSource(const ZevProperty& property)
{
    return property.GetSrcObjectCount(ZevCriteria::ObjectType(ZevVideo::ClassId)) > 0;
}

// A null relative name leaves that field unset. The result is null when creation fails, so callers
// test it before connecting.
ZevVideo* MakeVideo(ZevDocument& document, const char* name, const char* absolute, const char* relative)
{
    ZevVideo* video = ZevVideo::Create(document.GetManagerInterface(), name);
    if (!video)
        return nullptr;
    video->SetFileName(absolute);
    if (relative)
        video->SetRelativeFileName(relative);
    return video;
}

// T::ClassId selects the members, which is what makes the cast to T valid. The loop goes by index,
// so a visitor may add members but must not remove or reorder those of its class.
template <typename T>
void ForEachMember(ZevDocument& document, void (*visit)(ZevDocument&, T&))
{
    const ZevCriteria criteria = ZevCriteria::ObjectType(T::ClassId);
    // Visiting may add members (the videos), so count each time.
    for (int i = 0; i < document.GetRootProperty().GetSrcObjectCount(criteria); ++i)
        visit(document, *static_cast<T*>(document.GetRootProperty().GetSrcObject(criteria, i)));
}

// Any one of the three names is enough. The media name is preferred as the video's name; with only
// a media name the video is still made, with empty file names.
void TextureVideo(ZevDocument& document, ZevFileTexture& texture)
{
    if (texture.HasPropertyTemplateObject())
        return;
    const ZevString absolute(texture.GetFileName());
    const ZevString relative(texture.GetRelativeFileName());
    const ZevString media(texture.GetMediaName());
    if ((absolute.IsEmpty() && relative.IsEmpty() && media.IsEmpty()) || HasVideoSource(texture.GetRootProperty()))
        return;
    ZevVideo* video = MakeVideo(document, media.IsEmpty() ? texture.GetName() : media.Buffer(), absolute.Buffer(),
                                relative.Buffer());
    if (video)
        texture.GetRootProperty().ConnectSrcObject(video);
}

// The light supplies the file name, but the video is connected to the node, and the node is also
// where an existing video is looked for.
void LightVideo(ZevDocument& document, ZevNode& node)
{
    if (node.HasPropertyTemplateObject())
        return;
    ZevLight* light = node.GetLight();
    if (!light || light->HasPropertyTemplateObject())
        return;
    const ZevString file = light->FileName.Get();
    if (file.IsEmpty() || HasVideoSource(node.GetRootProperty()))
        return;
    const ZevString name = ZevPathUtils::GetFileName(file.Buffer(), true);
    ZevVideo* video = MakeVideo(document, name.Buffer(), file.Buffer(), nullptr);
    if (video)
        node.GetRootProperty().ConnectSrcObject(video);
}

// The video hangs on the absolute URL property even when only the relative URL is filled, and the
// duplicate test looks there too. It is also connected to the document.
void TableVideo(ZevDocument& document, ZevBindingTable& table)
{
    const ZevString absolute = table.DescAbsoluteURL.Get();
    const ZevString relative = table.DescRelativeURL.Get();
    if ((absolute.IsEmpty() && relative.IsEmpty()) || HasVideoSource(table.DescAbsoluteURL))
        return;
    ZevVideo* video = MakeVideo(document, table.GetName(), absolute.Buffer(), relative.Buffer());
    if (!video)
        return;
    table.DescAbsoluteURL.ConnectSrcObject(video);
    document.GetRootProperty().ConnectSrcObject(video);
}

} // namespace

void ZevDocument::ConnectVideos()
{
    ForEachMember<ZevFileTexture>(*this, &TextureVideo);
    ForEachMember<ZevNode>(*this, &LightVideo);
    ForEachMember<ZevBindingTable>(*this, &TableVideo);
}
