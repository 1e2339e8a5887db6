/*
 * Splits a text at white space and turns each name into a one-byte kind in place, by pointer and
 * length, with a break table that is built at compile time and then only read.
 */
#include "scene/formats/collada/collada_interpolation_kinds.h"

#include <cstring>

namespace {

// The range from '\t' to '\r' takes in codes 9 to 13: tab, line feed, vertical tab, form feed and
// carriage return.
constexpr bool IsColladaNameSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bytes that end a name: the terminator and white space.
struct ColladaNameBreaks {
    bool ends[256] = {};
    constexpr ColladaNameBreaks()
    {
        for (int c = 0; c < 256; ++c)
            ends[c] = c == 0 || IsColladaNameSpace(static_cast<char>(c));
    }
};
constexpr ColladaNameBreaks kColladaNameBreaks;

} // namespace

// The length check keeps memcmp within the name, which has no terminator of its own. The match is
// exact: "Linear" gives the other kind.
unsigned char ColladaInterpolationKindOf(const char* name, size_t length)
{
    // By length first: a document names every key.
    switch (length) {
    case 4:
        return std::memcmp(name, "STEP", 4) == 0 ? kColladaStep : kColladaOtherInterpolation;
    case 6:
        if (std::memcmp(name, "LINEAR", 6) == 0)
            return kColladaLinear;
        return std::memcmp(name, "BEZIER", 6) == 0 ? kColladaBezier : kColladaOtherInterpolation;
    case 7:
        return std::memcmp(name, "HERMITE", 7) == 0 ? kColladaHermite : kColladaOtherInterpolation;
    default:
        return kColladaOtherInterpolation;
    }
}

bool ColladaParseInterpolationKinds(const char* text, int wanted, unsigned char* out)
{
    if (!text || wanted < 0 || (wanted > 0 && !out))
        return false;
    int found = 0;
    const char* p = text;
    for (;;) {
        while (IsColladaNameSpace(*p))
            ++p;
        if (!*p)
            break;
        const char* start = p;
        // The terminator counts as a break, so this loop needs no end check. The unsigned cast
        // keeps bytes above 127 from becoming negative indexes.
        while (!kColladaNameBreaks.ends[static_cast<unsigned char>(*p)])
            ++p;
        // Checked before the store, so out never gets more than wanted entries; a failed call may
        // still have filled some.
        if (found == wanted)
            return false;
        out[found++] = ColladaInterpolationKindOf(start, static_cast<size_t>(p - start));
    }
    return found == wanted;
}
