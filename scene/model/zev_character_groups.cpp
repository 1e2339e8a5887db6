/*
 * Answers lookups over the fixed character tables: from group and position to a node id, name or
 * version, and from an id or a name back to its place. Searches run linearly in group order and
 * stop at the first match. One id, kReferenceNodeId, has a built-in name and version for when no
 * table lists it. Output arguments stay untouched on failure.
 */
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_tables.h"

#include <cstring>

namespace {

const char kReferenceName[] = "Reference";
const int kReferenceVersion = 4000;

const ZevCharacterGroupElement* Element(int group, int index)
{
    if (group < 0 || group >= kZevCharacterGroupCount)
        return nullptr;
    const ZevCharacterGroup& table = kZevCharacterGroups[group];
    if (index < 0 || index >= table.count)
        return nullptr;
    return &table.elements[index];
}

const ZevCharacterGroupElement* ElementOfNodeId(int nodeId, int* group, int* index)
{
    for (int g = 0; g < kZevCharacterGroupCount; ++g) {
        const ZevCharacterGroup& table = kZevCharacterGroups[g];
        for (int i = 0; i < table.count; ++i) {
            if (table.elements[i].nodeId != nodeId)
                continue;
            if (group)
                *group = g;
            if (index)
                *index = i;
            return &table.elements[i];
        }
    }
    return nullptr;
}

} // namespace

int ZevCharacter::GetGroupElementCount(int group)
{
    return group >= 0 && group < kZevCharacterGroupCount ? kZevCharacterGroups[group].count : 0;
}

int ZevCharacter::GetGroupElementNodeId(int group, int index)
{
    const ZevCharacterGroupElement* element = Element(group, index);
    return element ? element->nodeId : -1;
}

const char* ZevCharacter::GetGroupElementName(int group, int index)
{
    const ZevCharacterGroupElement* element = Element(group, index);
    return element ? element->name : nullptr;
}

int ZevCharacter::GetGroupElementVersion(int group, int index)
{
    const ZevCharacterGroupElement* element = Element(group, index);
    return element ? element->version : 0;
}

bool ZevCharacter::GetCharacterGroupElementByNodeId(int nodeId, int* group, int* index)
{
    // The reference id gets no fallback here, as it has no group and index to report: it gives
    // false unless a table lists it, although its name and version can still be had.
    return ElementOfNodeId(nodeId, group, index) != nullptr;
}

bool ZevCharacter::GetCharacterGroupVersionByNodeId(int nodeId, int* version)
{
    const ZevCharacterGroupElement* element = ElementOfNodeId(nodeId, nullptr, nullptr);
    // A table entry wins over the fallback. Id 67 without an entry gives version 4000; another
    // unknown id fails.
    if (!element && nodeId != kReferenceNodeId)
        return false;
    if (version)
        *version = element ? element->version : kReferenceVersion;
    return true;
}

bool ZevCharacter::GetCharacterGroupNameByNodeId(int nodeId, const char** name)
{
    const ZevCharacterGroupElement* element = ElementOfNodeId(nodeId, nullptr, nullptr);
    if (!element && nodeId != kReferenceNodeId)
        return false;
    if (name)
        *name = element ? element->name : kReferenceName;
    return true;
}

bool ZevCharacter::GetCharacterNodeIdFromName(const char* name, int* nodeId)
{
    if (!name)
        return false;
    for (const ZevCharacterGroup& table : kZevCharacterGroups) {
        for (int i = 0; i < table.count; ++i) {
            if (std::strcmp(table.elements[i].name, name) != 0)
                continue;
            if (nodeId)
                *nodeId = table.elements[i].nodeId;
            return true;
        }
    }
    // Reached only when no table has the name, so an element called "Reference" would decide the
    // id before this fallback to 67. Matching is exact, including case.
    if (std::strcmp(name, kReferenceName) != 0)
        return false;
    if (nodeId)
        *nodeId = kReferenceNodeId;
    return true;
}

bool ZevCharacter::FindCharacterGroupIndexByName(const char* name, bool limited, int* group, int* index)
{
    // In a limited search, group is input as well as output: it brings in the last group to search
    // and takes back the group found, so it cannot be null.
    if (!name || (limited && !group))
        return false;
    int last = kZevCharacterGroupCount - 1;
    if (limited) {
        if (*group < 0)
            return false;
        // With 13 groups, a limit of 3 searches groups 0..3, and a limit of 20 is cut to 0..12.
        if (*group < last)
            last = *group;
    }
    for (int g = 0; g <= last; ++g) {
        const ZevCharacterGroup& table = kZevCharacterGroups[g];
        for (int i = 0; i < table.count; ++i) {
            if (std::strcmp(table.elements[i].name, name) != 0)
                continue;
            if (group)
                *group = g;
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}
