#pragma once

// Where a ZEV read made each link of two objects ("line 671", "byte 4012").
// A link refused because another stands already names the connection that
// made the other: when a damaged line is read first it places its child,
// and the sound line after it is the one left out, so the note must name
// both lines.

#include "scene/core/zev_string.h"

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>

class ZevObject;

class ZevReadLinkPlaces {
public:
    // The link of source under destination was made where the place says.
    void Made(const ZevObject& source, const ZevObject& destination, const ZevString& place);
    // The place of the link of source under destination; empty when no
    // connection of the read made it.
    ZevString Of(const ZevObject& source, const ZevObject& destination) const;
    // ", by the connection at line 671"; empty when the place is not known.
    ZevString By(const ZevObject& source, const ZevObject& destination) const;
    void Clear() { mPlaces.clear(); }

private:
    using Link = std::pair<const ZevObject*, const ZevObject*>;
    struct LinkHash {
        size_t operator()(const Link& link) const
        {
            const std::hash<const ZevObject*> hash;
            return hash(link.first) * 31 ^ hash(link.second);
        }
    };
    // Looked up only, never walked: one entry for each link a read makes.
    std::unordered_map<Link, ZevString, LinkHash> mPlaces;
};
