/*
 * Gives repeated node names a number on construction and puts the old names back on destruction.
 */
#include "scene/formats/zev5/zev5_unique_node_names.h"

#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <unordered_set>

Zev5UniqueNodeNames::Zev5UniqueNodeNames(ZevScene& scene)
{
    const int count = scene.GetSrcObjectCount<ZevNode>();
    // All names are collected before the first rename, so a new name cannot clash with a later
    // node: with "leg", "leg", "leg1" the second "leg" becomes "leg2".
    std::unordered_set<std::string> held;
    for (int i = 0; i < count; ++i)
        held.insert(scene.GetSrcObject<ZevNode>(i)->GetName());
    std::unordered_set<std::string> met;
    for (int i = 0; i < count; ++i) {
        ZevNode* node = scene.GetSrcObject<ZevNode>(i);
        const std::string name = node->GetName();
        if (met.insert(name).second)
            continue;
        std::string unique;
        for (int number = 1; unique.empty() || held.count(unique); ++number)
            unique = name + std::to_string(number);
        held.insert(unique);
        mRenamed.emplace_back(node, name);
        node->SetName(unique.c_str());
    }
}

Zev5UniqueNodeNames::~Zev5UniqueNodeNames()
{
    for (const auto& [node, name] : mRenamed)
        node->SetName(name.c_str());
}
