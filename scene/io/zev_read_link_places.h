#pragma once

// Where a ZEV read made each link of two objects ("line 671", "byte 4012").
// A link refused because another stands already names the connection that
// made the other: when a damaged line is read first it places its child,
// and the sound line after it is the one left out, so the note must name
// both lines.

#include "scene/core/zev_string.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

class ZevObject;

// Where a record stands: its byte in a binary file, worded only when a note
// asks for it, else the words the file layer gave ("line 671"); empty when
// neither is known.
struct ZevReadPlace {
    int64_t byte = -1;
    ZevString words;

    bool IsEmpty() const { return byte < 0 && words.IsEmpty(); }
    // "byte 4012", or the words.
    ZevString Text() const;
};

class ZevReadLinkPlaces {
public:
    // The link of source under destination was made where the place says.
    void Made(const ZevObject& source, const ZevObject& destination, const ZevReadPlace& place);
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
    std::unordered_map<Link, ZevReadPlace, LinkHash> mPlaces;
};
