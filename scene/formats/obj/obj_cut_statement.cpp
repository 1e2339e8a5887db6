#include "scene/formats/obj/obj_cut_statement.h"

#include "scene/formats/obj/obj_line_reader.h"

#include <charconv>
#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// The next blank-delimited token from text: start and length, 0 at the end.
int NextToken(const char*& text, const char*& token)
{
    while (IsBlank(*text))
        ++text;
    token = text;
    while (*text && !IsBlank(*text))
        ++text;
    return static_cast<int>(text - token);
}

// A token that reads as one whole number, nothing of it left over (a cut
// leaves "1.5e-" or "2." behind).
bool IsWholeNumber(const char* token, int length)
{
    const char* start = *token == '+' ? token + 1 : token;
    const char* end = token + length;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(start, end, value);
    return result.ec == std::errc() && result.ptr == end && end[-1] != '.';
}

// Values of a "v", "vt", "vn" or "vp" statement: every token a whole
// number, at least the fewest the kind needs and as many as the last
// statement of its kind had (0: no such statement yet).
bool AreWholeValues(const char* rest, int fewest, int asBefore)
{
    int count = 0;
    const char* token = nullptr;
    for (int length = NextToken(rest, token); length > 0; length = NextToken(rest, token)) {
        if (!IsWholeNumber(token, length))
            return false;
        ++count;
    }
    return count >= fewest && count >= asBefore;
}

// One index of a face vertex: a whole integer, not 0, naming an item read.
bool IsWholeIndex(const char* text, int length, int items)
{
    int value = 0;
    const char* end = text;
    if (length <= 0 || !ObjScanInt(text, value, &end) || end != text + length || value == 0)
        return false;
    return value > 0 ? value <= items : -value <= items;
}

// The parts of a vertex token split at its slashes (at most three), with
// the length of each; the count of parts.
int SplitVertex(const char* token, int length, const char* parts[3], int lengths[3])
{
    int count = 0;
    const char* start = token;
    for (const char* p = token; p <= token + length; ++p) {
        if (p < token + length && *p != '/')
            continue;
        if (count == 3)
            return 4;
        parts[count] = start;
        lengths[count] = static_cast<int>(p - start);
        ++count;
        start = p + 1;
    }
    return count;
}

// A face: at least three vertices, each of the first vertex's form (same
// parts present), every present index whole and naming an item read.
bool IsWholeFace(const char* rest, const ObjItemsSoFar& items)
{
    const int counts[3] = {items.positions, items.uvs, items.normals};
    int vertices = 0;
    int firstParts = 0;
    bool firstPresent[3] = {};
    const char* token = nullptr;
    for (int length = NextToken(rest, token); length > 0; length = NextToken(rest, token)) {
        const char* parts[3];
        int lengths[3];
        const int partCount = SplitVertex(token, length, parts, lengths);
        if (partCount > 3)
            return false;
        for (int i = 0; i < partCount; ++i) {
            const bool present = lengths[i] > 0;
            if (vertices == 0)
                firstPresent[i] = present;
            else if (present != firstPresent[i])
                return false;
            if ((present || i == 0) && !IsWholeIndex(parts[i], lengths[i], counts[i]))
                return false;
        }
        if (vertices == 0)
            firstParts = partCount;
        else if (partCount != firstParts)
            return false;
        ++vertices;
    }
    return vertices >= 3;
}

bool IsKeywordIn(const char* keyword, const char* const* keywords, int count)
{
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(keywords[i], keyword) == 0)
            return true;
    }
    return false;
}

// A keyword cut before its end: the start of one of the keywords but none
// itself.
bool IsCutKeyword(const char* keyword, const char* const* keywords, int count)
{
    if (IsKeywordIn(keyword, keywords, count))
        return false;
    const size_t length = std::strlen(keyword);
    for (int i = 0; i < count; ++i) {
        if (std::strncmp(keywords[i], keyword, length) == 0)
            return true;
    }
    return false;
}

const char* const kObjKeywords[] = {"v",     "vt",     "vn",       "vp",       "cstype",     "deg",      "bmat",
                                    "step",  "p",      "l",        "f",        "curv",       "curv2",    "surf",
                                    "parm",  "trim",   "hole",     "scrv",     "sp",         "end",      "con",
                                    "g",     "s",      "mg",       "o",        "bevel",      "c_interp", "d_interp",
                                    "lod",   "usemtl", "mtllib",   "shadow_obj", "trace_obj", "ctech",  "stech",
                                    "maplib", "usemap"};
constexpr int kObjKeywordCount = sizeof(kObjKeywords) / sizeof(kObjKeywords[0]);

// MTL statements by what they hold: three colour values, one number, or a
// name (the options of a map statement come before its file name).
const char* const kMtlColourKeywords[] = {"Ka", "Kd", "Ks", "Ke", "Tf"};
const char* const kMtlNumberKeywords[] = {"Ns", "Ni", "d", "Tr", "illum", "sharpness", "Pr", "Pm", "Ps", "Pc", "Pcr",
                                          "aniso", "anisor"};
const char* const kMtlNameKeywords[] = {"newmtl", "map_Ka", "map_Kd", "map_Ks", "map_Ke", "map_Ns", "map_d",
                                        "map_Bump", "map_bump", "bump", "disp", "decal", "refl", "norm", "map_Pr",
                                        "map_Pm", "map_Ps", "map_refl"};
constexpr int kMtlColourCount = sizeof(kMtlColourKeywords) / sizeof(kMtlColourKeywords[0]);
constexpr int kMtlNumberCount = sizeof(kMtlNumberKeywords) / sizeof(kMtlNumberKeywords[0]);
constexpr int kMtlNameCount = sizeof(kMtlNameKeywords) / sizeof(kMtlNameKeywords[0]);

bool HasWord(const char* rest)
{
    while (IsBlank(*rest))
        ++rest;
    return *rest != '\0';
}

} // namespace

bool IsObjStatementCut(const char* keyword, const char* rest, const ObjItemsSoFar& items)
{
    if (keyword[0] == '#')
        return false;
    if (std::strcmp(keyword, "v") == 0)
        return !AreWholeValues(rest, 3, items.positionValues);
    if (std::strcmp(keyword, "vt") == 0)
        return !AreWholeValues(rest, 1, items.uvValues);
    if (std::strcmp(keyword, "vn") == 0)
        return !AreWholeValues(rest, 3, 0);
    if (std::strcmp(keyword, "vp") == 0)
        return !AreWholeValues(rest, 1, 0);
    if (std::strcmp(keyword, "f") == 0)
        return !IsWholeFace(rest, items);
    // Statements that name something need the name.
    if (std::strcmp(keyword, "usemtl") == 0 || std::strcmp(keyword, "mtllib") == 0 || std::strcmp(keyword, "s") == 0)
        return !HasWord(rest);
    return IsCutKeyword(keyword, kObjKeywords, kObjKeywordCount);
}

bool IsMtlStatementCut(const char* keyword, const char* rest)
{
    if (keyword[0] == '#')
        return false;
    // A colour may be given another way ("spectral", "xyz"); only numbers
    // are counted.
    const char* first = rest;
    const char* token = nullptr;
    const bool numeric = NextToken(first, token) > 0 && IsWholeNumber(token, static_cast<int>(first - token));
    if (IsKeywordIn(keyword, kMtlColourKeywords, kMtlColourCount))
        return !HasWord(rest) || (numeric && !AreWholeValues(rest, 3, 0));
    if (IsKeywordIn(keyword, kMtlNumberKeywords, kMtlNumberCount))
        return !AreWholeValues(rest, 1, 0);
    if (IsKeywordIn(keyword, kMtlNameKeywords, kMtlNameCount))
        return !HasWord(rest);
    return IsCutKeyword(keyword, kMtlColourKeywords, kMtlColourCount) ||
           IsCutKeyword(keyword, kMtlNumberKeywords, kMtlNumberCount) ||
           IsCutKeyword(keyword, kMtlNameKeywords, kMtlNameCount);
}
