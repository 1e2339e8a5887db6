#pragma once

// How the 3DS reader's keyframer nodes meet the 3D editor's objects: by
// name, the first object of each name; a node whose object the editor
// lacks, and an object no node names, are said.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The index of the first record of each name among those usable(index)
// takes.
template <typename Record, typename Usable>
std::unordered_map<std::string, int> ThreeDsFirstOfName(const ZevArray<Record*>& records, Usable usable)
{
    std::unordered_map<std::string, int> first;
    for (int i = 0; i < records.GetCount(); ++i) {
        if (records[i] && usable(i))
            first.emplace(records[i]->name, i);
    }
    return first;
}

// The names the node records carry.
template <typename Record>
std::unordered_set<std::string> ThreeDsNodeNames(const ZevArray<Record*>& records)
{
    std::unordered_set<std::string> names;
    for (const Record* record : records) {
        if (record)
            names.emplace(record->name);
    }
    return names;
}

struct ThreeDsDatabase;

// Keyframer nodes the read passes over since no object of their kind stands
// behind them, said: an ambient node named after an object (it stands for
// the scene's ambient light) or past the first, and a camera's or spotlight's target node
// without a camera or spotlight node of its name.
void ThreeDsSayNodesOfNoObjectOfTheirKind(ThreeDsDatabase* database);

// An object node of this name stands for no object: a dummy.
bool ThreeDsIsDummyNode(const char* name);

// A keyframer node (of chunk id tag) whose object, of the kind given, the
// 3D editor lacks; fate: what the read makes of the node.
void ThreeDsSayNodeWithoutObject(uint32_t tag, const ZevString& node, const char* object, const char* kind,
                                 const char* fate);

// An object of the 3D editor no node took; fate: what the read makes of it.
// nodeNames tells one no node names from one whose name an earlier object
// of the same name took.
void ThreeDsSayObjectNoNodeTook(const char* kind, const char* name, const std::unordered_set<std::string>& nodeNames,
                                const char* fate);

// Each record no node took, said as left out.
template <typename Record, typename NodeRecord>
void ThreeDsSayObjectsNoNodeTook(const ZevArray<Record*>& records, const std::vector<bool>& taken,
                                 const ZevArray<NodeRecord*>& nodes, const char* kind)
{
    std::unordered_set<std::string> nodeNames;
    for (int i = 0; i < records.GetCount(); ++i) {
        if (!records[i] || taken[size_t(i)])
            continue;
        if (nodeNames.empty())
            nodeNames = ThreeDsNodeNames(nodes);
        ThreeDsSayObjectNoNodeTook(kind, records[i]->name, nodeNames, "left out");
    }
}
