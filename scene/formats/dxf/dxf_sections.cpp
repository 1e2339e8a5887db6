/*
 * Answers questions about section names and code-0 words by exact, case-sensitive comparison with
 * fixed strings, keeping no state. DxfMisplacedInSection picks a rule by section and returns a
 * phrase for a message, or null. DxfSectionListStart and DxfSectionListEnd name the records that
 * bracket a nested list, so a caller can tell the top level, where that rule applies, from the
 * inside of a list.
 */
#include "scene/formats/dxf/dxf_sections.h"

#include <cstring>
#include <initializer_list>

namespace {

bool IsOneOf(const char* word, std::initializer_list<const char*> words)
{
    for (const char* other : words) {
        if (std::strcmp(word, other) == 0)
            return true;
    }
    return false;
}

bool Is(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// The entities the reader knows by name: none stands outside the ENTITIES
// section and the blocks.
bool IsDxfEntityKind(const char* word)
{
    return IsOneOf(word, {"POLYLINE", "VERTEX", "SEQEND", "3DFACE", "LINE", "INSERT"});
}

} // namespace

bool IsDxfKnownSection(const char* name)
{
    return IsOneOf(name, {"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS", "THUMBNAILIMAGE",
                          "ACDSDATA"});
}

const char* DxfMisplacedInSection(const char* section, const char* word)
{
    if (Is(section, "HEADER"))
        return "where only header variables belong";
    if (Is(section, "THUMBNAILIMAGE"))
        return "where only the preview image belongs";
    if (Is(section, "CLASSES"))
        return Is(word, "CLASS") ? nullptr : "where only CLASS records belong";
    // A closing word is refused too: ENDTAB met at the top level has no open TABLE to close.
    if (Is(section, "TABLES"))
        return Is(word, "TABLE") ? nullptr : "outside any TABLE";
    if (Is(section, "BLOCKS"))
        return Is(word, "BLOCK") ? nullptr : "outside any BLOCK";
    // Only the listed words are refused here, so an entity kind the reader does not know, such as
    // CIRCLE, gives null.
    if (Is(section, "ENTITIES"))
        return IsOneOf(word, {"TABLE", "ENDTAB", "BLOCK", "ENDBLK", "CLASS"}) ? "where only entities belong" : nullptr;
    // OBJECTS and ACDSDATA hold records of many kinds, but no entities.
    return IsDxfEntityKind(word) ? "where entities do not belong" : nullptr;
}

const char* DxfSectionListStart(const char* section)
{
    return Is(section, "TABLES") ? "TABLE" : Is(section, "BLOCKS") ? "BLOCK" : nullptr;
}

const char* DxfSectionListEnd(const char* section)
{
    return Is(section, "TABLES") ? "ENDTAB" : Is(section, "BLOCKS") ? "ENDBLK" : nullptr;
}
