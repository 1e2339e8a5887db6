/*
 * Collects the names a writer changed and words them as one notification line. ZevNamesBefore has
 * to be built before the renaming, since it copies the names as they stand; AddRenamed later
 * compares them with the current ones and feeds the differences to ZevRenamedTexts.
 */
#include "scene/formats/export/renamed_texts.h"

#include "scene/formats/export/format_notification.h"
#include "scene/io/zev_read_connections.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

void ZevRenamedTexts::Add(const std::string& given, const std::string& written)
{
    if (given != written)
        mRenamed.emplace_back(given, written);
}

std::string ZevRenamedTexts::Line() const
{
    if (mRenamed.empty())
        return std::string();
    std::string line = "renamed " + std::to_string(mRenamed.size()) + " " + (mRenamed.size() == 1 ? mOne : mMany) + ":";
    for (size_t i = 0; i < mRenamed.size(); ++i) {
        line += i ? ", " : " ";
        line += ZevQuotedInNote(mRenamed[i].first.c_str()).Buffer();
        line += " as ";
        line += ZevQuotedInNote(mRenamed[i].second.c_str()).Buffer();
    }
    return line;
}

void ZevRenamedTexts::Note(ZevManager& manager) const
{
    if (!mRenamed.empty())
        ZevAddFileNotification(manager, Line().c_str());
}

ZevNamesBefore::ZevNamesBefore(ZevScene& scene)
{
    const ZevProperty& root = scene.GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        // A null name is kept as an empty one, so a null from GivenName means just that the object
        // is unknown.
        if (const ZevObject* object = root.GetSrcObject(i))
            mNames.emplace(object, object->GetName() ? object->GetName() : "");
    }
}

const char* ZevNamesBefore::GivenName(const ZevObject& object) const
{
    const auto found = mNames.find(&object);
    // The returned text belongs to the map and lasts as long as this ZevNamesBefore.
    return found == mNames.end() ? nullptr : found->second.c_str();
}

void ZevNamesBefore::AddRenamed(const std::vector<const ZevNode*>& written, ZevRenamedTexts& renamed) const
{
    for (const ZevNode* node : written) {
        // Null nodes and nodes made since the snapshot are skipped; Add drops the unchanged names.
        if (const char* given = node ? GivenName(*node) : nullptr)
            renamed.Add(given, node->GetName());
    }
}
