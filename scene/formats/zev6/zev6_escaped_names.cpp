/*
 * Renames scene objects for the time of a write, so that names which look encoded survive being
 * read back. DefuseTags runs before the name encoding and records both the given names and the
 * changes; KeepParenthesisedNumbers runs after it. Once the file is written, RestoreNames puts the
 * given names back, and Note reports from the separate list of changes, so these two may run in
 * either order.
 */
#include "scene/formats/zev6/zev6_escaped_names.h"

#include "scene/formats/export/renamed_texts.h"
#include "scene/processing/zev_renaming_strategy.h"
#include "scene/processing/zev_renaming_strategy_zev5.h"

#include <unordered_map>
#include <unordered_set>

namespace {

constexpr const char* kTags[] = {"_ncl1_", "_ncl2_"};

bool HoldsTag(const std::string& name)
{
    for (const char* tag : kTags) {
        if (name.find(tag) != std::string::npos)
            return true;
    }
    return false;
}

// The tags' last "_" made "-": "x_ncl1_1" becomes "x_ncl1-1".
std::string Defused(std::string name)
{
    for (const char* tag : kTags) {
        // Position 5 is the tag's last character; once it is "-" the tag no longer matches there,
        // so searching again from the same place moves on.
        for (size_t at = name.find(tag); at != std::string::npos; at = name.find(tag, at))
            name[at + 5] = '-';
    }
    return name;
}

const char* KindOf(const ZevObject& object)
{
    if (object.GetClassId().Is(ZevNode::ClassId))
        return "node";
    if (object.GetClassId().Is(ZevSurfaceMaterial::ClassId))
        return "material";
    if (object.GetClassId().Is(ZevTexture::ClassId))
        return "texture";
    return "object";
}

} // namespace

void Zev6EscapedNames::DefuseTags(ZevScene& scene)
{
    mRenamed.clear();
    mGivenNames.clear();
    // Objects of one name (a node and its mesh) keep one name; the name
    // written is no other name of the scene.
    std::unordered_set<std::string> names;
    // All names are gathered before the first change, so a new name can't collide with an object
    // visited later.
    ZevVisitZevNamedObjects(&scene, [this, &names](ZevObject* object) {
        names.insert(object->GetName());
        mGivenNames.emplace_back(object, object->GetName());
        return false;
    });
    std::unordered_map<std::string, std::string> written;
    ZevVisitZevNamedObjects(&scene, [this, &names, &written](ZevObject* object) {
        const std::string given = object->GetName();
        if (!HoldsTag(given))
            return false;
        auto found = written.find(given);
        if (found == written.end()) {
            const std::string defused = Defused(given);
            std::string name = defused;
            // If "x_ncl1-1" is taken, "x_ncl1-1-1" is tried next, then "x_ncl1-1-2".
            for (int number = 1; names.count(name) != 0; ++number)
                name = defused + "-" + std::to_string(number);
            names.insert(name);
            found = written.emplace(given, name).first;
        }
        object->SetName(found->second.c_str());
        mRenamed.push_back({KindOf(*object), given, found->second});
        return true;
    });
}

void Zev6EscapedNames::RestoreNames()
{
    // Goes over every named object, not just the defused ones, since later steps rename others
    // too. The pointers are plain, so the objects must still exist.
    for (const auto& [object, name] : mGivenNames)
        object->SetName(name.c_str());
    mGivenNames.clear();
}

void Zev6EscapedNames::KeepParenthesisedNumbers(ZevScene& scene)
{
    ZevVisitZevNamedObjects(&scene, [](ZevObject* object) {
        // The decoding works on this copy; the object's own name gets the suffix, "Cube(2)"
        // becoming "Cube(2)()".
        ZevString name(object->GetName());
        if (HoldsTag(name.Buffer()) || !ZevRenamingStrategy::DecodeDuplicate(name))
            return false;
        object->SetName((std::string(object->GetName()) + "()").c_str());
        return true;
    });
}

void Zev6EscapedNames::Note(ZevManager& manager) const
{
    const struct {
        const char* one;
        const char* many;
    } kinds[] = {{"node", "nodes"}, {"material", "materials"}, {"texture", "textures"}, {"object", "objects"}};
    // An object named as a node or material (a node's mesh) is said with it.
    std::unordered_set<std::string> said;
    for (const auto& kind : kinds) {
        ZevRenamedTexts renamed(kind.one, kind.many);
        for (const Renamed& each : mRenamed) {
            // The kind is tested first, so a name is marked as said only by the kind that reports
            // it. The texts must match those of KindOf.
            if (std::string(each.kind) == kind.one && said.insert(each.given).second)
                renamed.Add(each.given, each.written);
        }
        renamed.Note(manager);
    }
}
