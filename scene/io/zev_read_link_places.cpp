/*
 * Remembers, by the addresses of source and destination in that order, where a read made each
 * link, and words the place for notes; a pair not recorded gives empty text.
 */
#include "scene/io/zev_read_link_places.h"

#include <string>

ZevString ZevReadPlace::Text() const
{
    if (byte < 0)
        return words;
    return ZevString("byte ") + std::to_string(byte).c_str();
}

void ZevReadLinkPlaces::Made(const ZevObject& source, const ZevObject& destination, const ZevReadPlace& place)
{
    // Recording a pair again keeps its first place, since emplace does not overwrite.
    if (!place.IsEmpty())
        mPlaces.emplace(std::make_pair(&source, &destination), place);
}

ZevString ZevReadLinkPlaces::Of(const ZevObject& source, const ZevObject& destination) const
{
    const auto found = mPlaces.find(std::make_pair(&source, &destination));
    return found == mPlaces.end() ? ZevString() : found->second.Text();
}

ZevString ZevReadLinkPlaces::By(const ZevObject& source, const ZevObject& destination) const
{
    const ZevString place = Of(source, destination);
    return place.IsEmpty() ? ZevString() : ", by the connection at " + place;
}
